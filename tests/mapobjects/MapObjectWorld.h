// A headless map for the map-object tests: the tiny terrain written by the tools (flat at 20, water
// at 30, one land and one air region with a margin of 100) under a terrain whose surface a test can
// slope, with the whole map in view; an object manager; records read from tool-written bytes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "tests/simsupport/TestGame.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "tests/support/GroundShape.h"
#include "tests/world/TerrainTestSupport.h"
#include "tools/QuadrantFileWriter.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

// The rectangle x0..x1, y0..y1 (at height 200) fills the view volume; the visibility image marks
// every cell.
inline void ShowWindow(TerrainEngine& terrain, float x0, float y0, float x1, float y1)
{
    constexpr int kImageSide = TerrainEngine::kImageSide;
    Matrix4 view;
    view.m[0] = 2.0f / (x1 - x0);
    view.m[12] = -(x1 + x0) / (x1 - x0);
    view.m[5] = 2.0f / (y1 - y0);
    view.m[13] = -(y1 + y0) / (y1 - y0);
    view.m[10] = 1.0f / 400.0f;
    terrain.SetViewProjection(view);
    terrain.SetCullingImage(Vector2(0.0f, 0.0f), float(kImageSide) / TerrainEngine::kWindowSize,
                            std::vector<uint8_t>(size_t(kImageSide) * kImageSide, 1));
}

class MapObjectTest : public TerrainFolderTest {
protected:
    static constexpr float kExtent = 3072.0f;
    static constexpr float kGround = 20.0f;
    static constexpr float kWater = 30.0f;
    static constexpr float kMargin = 100.0f;

    void SetUp() override
    {
        TerrainFolderTest::SetUp();
        quadrantwriter::Options options;
        options.heights = quadrantwriter::Flat(uint8_t(kGround / 2.0f));
        options.waterLevel = kWater;
        options.land = quadrantwriter::RegionWithHoles(kExtent, kMargin, {});
        options.air = quadrantwriter::RegionWithHoles(kExtent, kMargin, {});
        const std::string path = WriteTerrain("tiny.tgf", options);
        auto terrain = std::make_unique<TerrainEngine>();
        ASSERT_TRUE(terrain->Load(path.c_str(), {}, 0, 0));
        ShowWindow(*terrain, 0.0f, 0.0f, kExtent, kExtent);
        gTestGame.mBattle.mTerrain = std::move(terrain);
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        WorldExtent = uint32_t(kExtent);
    }
    void TearDown() override
    {
        gTestGame.mBattle.mObjectManager.reset();
        gTestGame.mBattle.mTerrain.reset();
        WorldExtent = 0;
        TerrainFolderTest::TearDown();
    }

    static TerrainEngine& Terrain() { return *gTestGame.mBattle.mTerrain; }
    // In place of the file's ground, a bare engine whose ground is the plane z = base + slope x at
    // the map's water level, the whole map in view; the legal areas go with the file.
    static void UsePlane(float base, float slope)
    {
        auto terrain = std::make_unique<TerrainEngine>();
        terrain->SetBareGround({.base = base, .slopeX = slope, .waterLevel = kWater});
        ShowWindow(*terrain, 0.0f, 0.0f, kExtent, kExtent);
        gTestGame.mBattle.mTerrain = std::move(terrain);
    }
    static int LandCount() { return Terrain().GetLandContainment().GetPolygonCount(); }
    static int AirCount() { return Terrain().GetAirContainment().GetPolygonCount(); }

    // The object read from a tool-written record; null when the reader refuses it.
    template <typename T>
    static std::unique_ptr<T> Read(const WorldRecord& record)
    {
        auto object = std::make_unique<T>();
        std::istringstream in(WorldFileWriter::Record(record));
        if (!object->LoadFromKAZ(in))
            return nullptr;
        return object;
    }
    // As the object loader leaves it: position turned over, registered.
    template <typename T>
    static T* Place(const WorldRecord& record, const char* className)
    {
        std::unique_ptr<T> object = Read<T>(record);
        if (object == nullptr)
            return nullptr;
        object->mTemplateName = className;
        object->mClassName = className;
        object->mPosition.y = kExtent - object->mPosition.y;
        object->Register();
        EXPECT_TRUE(object->mRegistered);
        return object.release();
    }
    // The resource step of every registered object, as message 12 gives it.
    static void ReadAllResources()
    {
        gTestGame.mBattle.mObjectManager->GetObjectRegistry().ForEach(
            [](GameObject* object) { object->LoadResources(); });
    }
    // Every record cut short fails.
    template <typename T>
    static void ExpectCutsFail(const WorldRecord& record, const char* what)
    {
        const std::string bytes = WorldFileWriter::Record(record);
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            T object;
            std::istringstream in(bytes.substr(0, cut));
            EXPECT_FALSE(object.LoadFromKAZ(in)) << what << " cut at " << cut;
        }
        T object;
        std::istringstream in(bytes);
        EXPECT_TRUE(object.LoadFromKAZ(in)) << what;
    }
};
