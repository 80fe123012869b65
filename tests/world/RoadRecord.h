// Roads as the world file gives them: a tool-written record along a line of up to six points
// (the position, then the stored points), read by the road itself.
#pragma once

#include <memory>
#include <sstream>
#include <vector>

#include "core/Vector2.h"
#include "mapobjects/R_Road.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

// The record of a road along the line, y written from the map's far edge as the world file has it.
inline WorldRecord RoadRecord(const std::vector<Vector2>& line, float width = 20.0f)
{
    const float extent = float(WorldExtent);
    WorldRecord record = WorldFileWriter::VisibleRecord(line.at(0).x, extent - line.at(0).y);
    std::vector<RecordPoint> points;
    for (size_t i = 1; i < line.size(); ++i)
        points.push_back({line[i].x, extent - line[i].y});
    record.mTail = WorldFileWriter::RoadTail(points, width, "road");
    return record;
}

// The road read from that record, its position turned over as the object loader leaves it; null
// when the record is refused.
inline std::unique_ptr<R_Road> ReadRoad(const std::vector<Vector2>& line, float width = 20.0f)
{
    auto road = std::make_unique<R_Road>();
    std::istringstream in(WorldFileWriter::Record(RoadRecord(line, width)));
    if (!road->LoadFromKAZ(in))
        return nullptr;
    road->mPosition.y = float(WorldExtent) - road->mPosition.y;
    return road;
}
