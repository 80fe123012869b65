// A widget that binds its children by name after loading: a child the description lacks is
// reported with the file and line, once per lookup, and only while the widget binds.
#include <memory>
#include <string>

#include "tests/ui/UiTestSupport.h"

namespace {

// Binds "Wanted" (needed) and "Extra" (optional) at its post-load step.
class Binder : public VContainer {
public:
    void ApplyColorKey() override
    {
        VContainer::ApplyColorKey();
        mWanted = FindChild("Wanted");
        mExtra = FindOptionalChild("Extra");
    }
    VComponent* mWanted = nullptr;
    VComponent* mExtra = nullptr;
};

class BindingManager : public uitest::TestManager {
public:
    VComponent* CreateWidget(const char* className) override
    {
        if (className != nullptr && std::string(className) == "Binder")
            return new Binder;
        return WidgetManager::CreateWidget(className);
    }
};

class BindingTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        mManager.reset();
        mManager = std::make_unique<BindingManager>();
        ASSERT_TRUE(mManager->Init());
    }

    int MissLines() const
    {
        int count = 0;
        for (const std::string& line : mLog)
            count += line.find("that is missing") != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(BindingTest, OnlyANeededChildTheDescriptionLacksIsReportedWhileTheWidgetBinds)
{
    struct Case {
        const char* name;
        const char* text;
        int missLines;
        const char* line; // a part of the one line, when there is one
    };
    const Case cases[] = {
        {"both children there",
         "VContainer Root 0 0 9 9\n{\nBinder Screen 0 0 9 9\n{\nVComponent Wanted 0 0 1 1\n{\n}\n"
         "VComponent Extra 0 0 1 1\n{\n}\n}\n}\n",
         0, nullptr},
        {"the optional child absent",
         "VContainer Root 0 0 9 9\n{\nBinder Screen 0 0 9 9\n{\nVComponent Wanted 0 0 1 1\n{\n}\n}\n}\n", 0, nullptr},
        {"the needed child absent",
         "VContainer Root 0 0 9 9\n{\nBinder Screen 0 0 9 9\n{\nVComponent Other 0 0 1 1\n{\n}\n}\n}\n", 1,
         "screen.txt, line 8: \"Screen\" binds a widget \"Wanted\" that is missing"},
        {"a needed child one level too deep",
         "VContainer Root 0 0 9 9\n{\nBinder Screen 0 0 9 9\n{\nVContainer Box 0 0 5 5\n{\nVComponent Wanted 0 0 1 "
         "1\n{\n}\n"
         "}\n}\n}\n",
         1, "\"Screen\" binds a widget \"Wanted\""},
        {"an inner binder is named, not the outer one",
         "VContainer Root 0 0 9 9\n{\nBinder Outer 0 0 9 9\n{\nBinder Inner 0 0 5 5\n{\n}\nVComponent Wanted 0 0 1 "
         "1\n{\n}\n"
         "}\n}\n",
         1, "\"Inner\" binds a widget \"Wanted\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        ASSERT_TRUE(Load(c.text));
        EXPECT_EQ(MissLines(), c.missLines);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
    // Looked up later, outside the post-load step, a miss is an answer, not a fault of the file.
    mLog.clear();
    ASSERT_NE(mManager->GetRoot(), nullptr);
    EXPECT_EQ(mManager->GetRoot()->FindChild("Nobody"), nullptr);
    EXPECT_EQ(MissLines(), 0);
}

} // namespace
