// The network routers: their filters as tables over every symbol, the kinds each symbol travels
// as, the platoon schedule under driven clocks, and what a client may make the host do.
#include "RouterWorld.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "multiplayer/ClientRouter.h"
#include "multiplayer/ConnectionMessages.h"
#include "multiplayer/ServerRouter.h"
#include "objects/MessageSymbols.h"

using namespace routertest;

namespace {

// Checks what the client's and the host's routers forward, deliver, accept, relay and encode, and
// when platoon states leave. The filter tests run a static filter over the symbols through Passing
// and compare the set that passes with one built by Symbols, With and Without. The fixture sets up
// platoons for clients 1 and 2 and for the host; a test then installs a router with Become, which
// decides whose machine it plays. Schedule tests move the platform's clock or the game's clock by
// hand, call Update and read the recorded packets from Sent(). Receiving tests encode a message,
// decode it as from a chosen sender and call Execute, which reaches the installed router.
constexpr int32_t kObj = Router::kTargetObject;
constexpr int32_t kAll = Router::kTargetAllObjects;
constexpr int32_t kForce = Router::kTargetForce;
constexpr int32_t kNet = Router::kTargetNetworkId;
constexpr int32_t kNone = Router::kTargetNone;
constexpr int32_t kTeam = Router::kTargetTeam;
// The last symbol that Passing tries. Every() spells the same bound as text, so the two must
// change together, or a filter that lets everything through would no longer equal Every().
constexpr int32_t kLastSymbol = 126;

// "6, 21-23, 32" as the set of symbols it names.
std::set<int32_t> Symbols(const std::string& text)
{
    // A set, so that a symbol named twice counts once and the result compares directly with what
    // Passing returns, whatever the order of the list.
    std::set<int32_t> symbols;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // A blank item, such as the one between two commas in a row, is passed over, because
        // std::stoi throws on text without digits.
        if (item.find_first_not_of(' ') == std::string::npos)
            continue;
        // The search for the dash starts at the first character that is not a space. In " 21-23"
        // the dash is at index 3; std::stoi skips the space and stops at the dash, which gives 21,
        // and the text after it gives 23. The numbers must not be negative, since a leading minus
        // would be taken for the dash of a range.
        const size_t dash = item.find('-', item.find_first_not_of(' '));
        const int first = std::stoi(item);
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        // The end of the range belongs to it: "21-23" adds 21, 22 and 23. An item without a dash
        // has last equal to first and adds one symbol, while a range written backwards adds none.
        for (int s = first; s <= last; ++s)
            symbols.insert(s);
    }
    return symbols;
}

// The full range that the exclusion lists start from; a row that expects exactly this set says
// that the filter refuses no symbol for that target.
std::set<int32_t> Every()
{
    return Symbols("0-126");
}

// Takes the set by value, so the caller's base stays whole and can serve several rows of a table.
// Naming a symbol that is not in the set is harmless, since the erase then does nothing.
std::set<int32_t> Without(std::set<int32_t> all, const std::string& text)
{
    for (int32_t s : Symbols(text))
        all.erase(s);
    return all;
}

// Also works on its own copy. It can put back what an earlier Without took out: the client's
// accept table drops 47-52 from its base and returns 49 for a vehicle.
std::set<int32_t> With(std::set<int32_t> all, const std::string& text)
{
    for (int32_t s : Symbols(text))
        all.insert(s);
    return all;
}

// The symbols 0-126 for which the filter passes.
template <class F>
std::set<int32_t> Passing(F filter)
{
    // The filter is asked once per symbol and its whole answer is collected, so a failed
    // comparison shows every symbol that is wrong for a row at once, instead of stopping at the
    // first.
    std::set<int32_t> passing;
    for (int32_t s = 0; s <= kLastSymbol; ++s)
        if (filter(s))
            passing.insert(s);
    return passing;
}

// Wraps the text in the game's String first, so that the argument is built from a String and not
// from a bare character pointer.
MessageArg Text(const char* text)
{
    return MessageArg(String(text));
}

// One line of a filter table: the kind and target go to the filter unchanged, and expected is the
// complete set that must pass. A symbol left out of it is therefore a claim that the filter
// refuses that symbol. The text only labels a failure.
struct Row {
    const char* what;
    int32_t kind;
    MessageArg target;
    std::set<int32_t> expected;
};

} // namespace

// Adds objects of known owners to the shared world. Sides 1 to 3 belong to the clients of the same
// number and side 4 to the host, so one vehicle is "own" or "foreign" depending on the machine a
// test picks in Become.
class RouterTest : public RouterWorld {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the platoons and the vehicle below are registered in
        // the world that it prepares.
        RouterWorld::SetUp();
        // The arguments are the platoon's id, its side, its place and its number of vehicles. A
        // platoon's vehicles are numbered from ten times its id plus one: platoon 5 holds 51 and
        // 52, platoon 6 starts with 61, and platoon 7 has just 71. The tests name vehicles by
        // these ids.
        MakePlatoon(5, 1, Vector3(300.0f, 600.0f, 0.0f), 2);   // client 1's
        MakePlatoon(6, 2, Vector3(900.0f, 900.0f, 0.0f), 2);   // client 2's
        MakePlatoon(7, 4, Vector3(2000.0f, 2000.0f, 0.0f), 1); // the host's
        auto* loose = new Vehicle;                             // a vehicle of side 1 in no platoon
        // The id 90 lies outside the numbers that platoons 5 to 8 give their vehicles, so a test
        // may add platoon 8 (with vehicle 81) without a clash.
        loose->mId = 90;
        loose->mOwner = 1;
        loose->Register();
    }
};

// ---- The client's filters ----

TEST_F(RouterTest, ClientForwardTable)
{
    // The router is installed as client 1, which makes side 1 its own: vehicle 51, platoon 5 and
    // force 1 are the "own" rows, while 61 and force 2 are the foreign ones.
    Become<ClientRouter>(1);
    // What a client passes to the host when nothing about the target narrows it. An own vehicle
    // adds 49 and the own force adds 97-99 and 102; a foreign vehicle leaves just 23 and a foreign
    // force just 32 and 33.
    const std::set<int32_t> base = Symbols("6, 21-23, 32, 33, 36-39, 47, 55, 56, 63-70, 74-80, 82, 83, 89, 90, 92, 94, "
                                           "100, 101, 103-106, 110, 112, 120-123, 126");
    // A vehicle appears both by id and by pointer, because a target may come in either form and
    // must get the same answer. A missing object and the two ways to name this machine must let
    // nothing out.
    const Row rows[] = {
        {"own vehicle", kObj, Id(51), With(base, "49")},
        {"own vehicle by pointer", kObj, MessageArg(Objects().FindObject(51)), With(base, "49")},
        {"own platoon", kObj, Id(5), base},
        {"other side's vehicle", kObj, Id(61), Symbols("23")},
        {"missing object", kObj, Id(999), {}},
        {"own force", kForce, MessageArg(1), With(base, "97-99, 102")},
        {"other force", kForce, MessageArg(2), Symbols("32, 33")},
        {"this machine", kNet, Machine(1), {}},
        {"local machine", kNet, Machine(kLocalMachineId), {}},
        {"another machine", kNet, Machine(2), base},
        {"no target", kNone, MessageArg(), base},
        {"all objects", kAll, MessageArg(), base},
        {"a team", kTeam, MessageArg(1), base},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Passing([&](int32_t s) {
                      // Both message arguments are empty here, so the table fixes the answer by
                      // target alone. Symbols whose answer hangs on their arguments are tried with
                      // real ones in the next test.
                      return ClientRouter::ShouldForward(gTestGame.mBattle, row.kind, row.target, s, MessageArg(),
                                                         MessageArg());
                  }),
                  row.expected)
            << row.what;
}

TEST_F(RouterTest, ClientForwardsSideAndTargetSymbolsOnlyWhenTheyAreItsOwn)
{
    Become<ClientRouter>(1);
    // Frees side 3, which client 3 holds after the set-up. Without this there would be no free
    // side, and the "take a free side" case would ask for a held one.
    Rules().AssignSide(3, RulesEngine::kNoMachine);
    auto* vehicle = dynamic_cast<Actor*>(Objects().FindObject(51));
    struct Case {
        const char* what;
        int32_t symbol;
        MessageArg arg1;
        MessageArg arg2;
        bool expected;
    };
    // For the side symbol the first argument names the machine and the second the side, with
    // kNoMachine meaning that the side is given up. Client 1 may free side 1 or take the free side
    // 3, but may not touch side 2, which is held, or choose on behalf of machine 2.
    const Case cases[] = {
        {"give up own side", GameSymbol::kAssignSide, Machine(RulesEngine::kNoMachine), MessageArg(1), true},
        {"give up another side", GameSymbol::kAssignSide, Machine(RulesEngine::kNoMachine), MessageArg(2), false},
        {"take a free side", GameSymbol::kAssignSide, Machine(1), MessageArg(3), true},
        {"take a held side", GameSymbol::kAssignSide, Machine(1), MessageArg(2), false},
        {"take a side for another", GameSymbol::kAssignSide, Machine(2), MessageArg(3), false},
        {"own status", GameSymbol::kMissionStatus, Machine(1), MessageArg(2), true},
        {"another's status", GameSymbol::kMissionStatus, Machine(2), MessageArg(2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientRouter::ShouldForward(gTestGame.mBattle, kNone, MessageArg(), c.symbol, c.arg1, c.arg2),
                  c.expected)
            << c.what;
    // The same call is made three times on vehicle 51 while only the vehicle's state changes. It
    // has no target yet, so there is nothing to drop and nothing is forwarded.
    EXPECT_FALSE(ClientRouter::ShouldForward(gTestGame.mBattle, kObj, Id(51), VehicleSymbol::kDropTarget, MessageArg(),
                                             MessageArg()));
    // With 61 as its target the vehicle has something to drop, and the symbol now goes to the
    // host.
    vehicle->SetTarget(61);
    EXPECT_TRUE(ClientRouter::ShouldForward(gTestGame.mBattle, kObj, Id(51), VehicleSymbol::kDropTarget, MessageArg(),
                                            MessageArg()));
    // The target is still set, yet a nonzero first byte of mReserved4 holds the symbol back again.
    // The flag thus takes precedence over the target.
    vehicle->mReserved4[0] = 1;
    EXPECT_FALSE(ClientRouter::ShouldForward(gTestGame.mBattle, kObj, Id(51), VehicleSymbol::kDropTarget, MessageArg(),
                                             MessageArg()));
}

TEST_F(RouterTest, ClientLocalDeliveryTable)
{
    Become<ClientRouter>(1);
    // Local delivery and forwarding are separate questions and may both say yes. For its own
    // vehicle a client forwards 21-23 and also acts on them at once, while 100 goes to the host
    // and is not delivered here.
    const std::set<int32_t> base = Without(Every(), "9, 11-16, 18, 24-29, 41, 42, 63-66, 69-73, 77-79, 81, 91, 92, "
                                                    "100, 101, 103-109, 111, 113-119, 124, 125");
    // The own vehicle is the one row that keeps 80 and 82-88; the other targets on this machine
    // lose them. The force row is the client's own force, and the 97-99 and 102 it loses are the
    // ones the forward table sends to the host. A message for another machine is not delivered
    // here at all.
    const Row rows[] = {
        {"own vehicle", kObj, Id(51), base},
        {"other side's vehicle", kObj, Id(61), Without(base, "80, 82-88")},
        {"missing object", kObj, Id(999), Without(base, "80, 82-88")},
        {"a force", kForce, MessageArg(1), Without(base, "80, 82-88, 97-99, 102")},
        {"this machine", kNet, Machine(1), Without(base, "80, 82-88")},
        {"local machine", kNet, Machine(kLocalMachineId), Without(base, "80, 82-88")},
        {"another machine", kNet, Machine(2), {}},
        {"no target", kNone, MessageArg(), Without(base, "80, 82-88")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Passing([&](int32_t s) {
                      return ClientRouter::ShouldDeliverLocally(gTestGame.mBattle, row.kind, row.target, s);
                  }),
                  row.expected)
            << row.what;
}

TEST_F(RouterTest, ClientAcceptTable)
{
    // This filter judges what arrives from the host, whereas the two tables before it judge what
    // starts on the client.
    Become<ClientRouter>(1);
    // The list removes 47-52, and the vehicle row then adds 49 back, so 49 is accepted for a
    // vehicle but not for a platoon or without a target.
    const std::set<int32_t> base = Without(Every(), "26-29, 47-52, 57-62, 70, 77, 84-88, 96");
    // Objects are given by pointer here, not by id as in the tables above. A message addressed to
    // machine 2 is refused whole on machine 1.
    const Row rows[] = {
        {"a vehicle", kObj, MessageArg(Objects().FindObject(51)), With(base, "49")},
        {"a platoon", kObj, MessageArg(Objects().FindObject(5)), base},
        {"no target", kNone, MessageArg(), base},
        {"this machine", kNet, Machine(1), base},
        {"another machine", kNet, Machine(2), {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(
            Passing([&](int32_t s) { return ClientRouter::ShouldAccept(gTestGame.mBattle, row.kind, row.target, s); }),
            row.expected)
            << row.what;
}

// ---- The host's filters ----

TEST_F(RouterTest, HostSendTable)
{
    // The router itself is kept because ShouldSend takes it as an argument: the answer depends on
    // which objects that router has made and not yet initialised, as the last step of this test
    // shows.
    ServerRouter& router = Become<ServerRouter>(0);
    // The ranges 43-52 and 96-99 take out 45, 49, 97-99 and 102's neighbours in one go, and rows
    // then add back what their target allows: 49 for a platoon's vehicle, 45 and 49 for one
    // outside platoons, and 97-99 with 102 for a force, which still leaves 96 refused.
    const std::set<int32_t> base = Without(Every(), "0-5, 7, 10, 19, 20, 22, 26-31, 35, 40, 43-52, 57-62, 70, 77, "
                                                    "84-88, 96-99, 102, 110");
    // Machine 0, kServerId and kLocalMachineId all name the host itself, so nothing is sent for
    // them. The vehicle 90 is in no platoon and differs from vehicle 51 by symbol 45.
    const Row rows[] = {
        {"platoon vehicle", kObj, Id(51), With(base, "49")},
        {"vehicle in no platoon", kObj, Id(90), With(base, "45, 49")},
        {"a force", kForce, MessageArg(1), With(base, "97-99, 102")},
        {"client 1", kNet, Machine(1), base},
        {"the host", kNet, Machine(0), {}},
        {"the server", kNet, Machine(kServerId), {}},
        {"local machine", kNet, Machine(kLocalMachineId), {}},
        {"no target", kNone, MessageArg(), base},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Passing([&](int32_t s) {
                      return ServerRouter::ShouldSend(gTestGame.mBattle, row.kind, row.target, s, MessageArg(),
                                                      MessageArg(), router);
                  }),
                  row.expected)
            << row.what;
    // An object made through the router and not yet initialised is announced first.
    auto parent = std::make_unique<Actor>();
    // The template must be known under this name before an object can be made from it below; the
    // move hands it over to the object manager.
    parent->mTemplateName = "Tank";
    Objects().AddTemplate(std::move(parent));
    // The qualified name runs the base Router's CreateObject on this router and bypasses a version
    // of its own that ServerRouter may have. The object gets the id 96, which is free in this
    // world.
    GameObject* made = router.Router::CreateObject(String("Tank"), 1, nullptr, 96);
    ASSERT_NE(made, nullptr);
    // While the object waits for its initialisation, 45 and 49 are the only symbols let through
    // for it. An ordinary vehicle passes the whole base, so the difference comes from the router's
    // state and not from the object's kind.
    EXPECT_EQ(Passing([&](int32_t s) {
                  return ServerRouter::ShouldSend(gTestGame.mBattle, kObj, Id(96), s, MessageArg(), MessageArg(),
                                                  router);
              }),
              Symbols("45, 49"));
}

TEST_F(RouterTest, PlayerFilterTable)
{
    Become<ServerRouter>(0);
    // Like Row, with the player who would receive the message and whether the host is relaying a
    // client's message or sending its own.
    struct PlayerRow {
        const char* what;
        int32_t player;
        int32_t kind;
        MessageArg target;
        bool relay;
        std::set<int32_t> expected;
    };
    // This filter comes after the question of whether to send at all, and decides player by
    // player. That is why it may pass symbols that the send table refuses.
    const std::set<int32_t> all = Every();
    // The symbols 49, 80, 82 and 83 reach a player only for an object of another side; for his own
    // vehicle, or with no object, they are left out. A relayed message also loses 40 and 90 in
    // those cases. The host is never a receiver, and a message addressed to one machine or team
    // reaches no other.
    const PlayerRow rows[] = {
        {"the host", 0, kNone, MessageArg(), false, {}},
        {"no object", 1, kNone, MessageArg(), false, Without(all, "49, 80, 82, 83")},
        {"no object, relayed", 1, kNone, MessageArg(), true, Without(all, "40, 49, 80, 82, 83, 90")},
        {"another side's vehicle", 1, kObj, Id(61), true, all},
        {"own vehicle", 2, kObj, Id(61), false, Without(all, "49, 80, 82, 83")},
        {"own vehicle, relayed", 2, kObj, Id(61), true, Without(all, "40, 49, 80, 82, 83, 90")},
        {"to this player", 2, kNet, Machine(2), false, Without(all, "49, 80, 82, 83")},
        {"to another player", 1, kNet, Machine(2), false, {}},
        {"own team", 1, kTeam, MessageArg(1), false, Without(all, "49, 80, 82, 83")},
        {"another team", 1, kTeam, MessageArg(2), false, {}},
    };
    for (const PlayerRow& row : rows)
        EXPECT_EQ(Passing([&](int32_t s) {
                      // The first argument names machine 3, while the rows ask about players 0 to
                      // 2. For the symbol that removes a player, naming the asked player would
                      // turn the answer to no; the check after the loop does just that for player
                      // 3.
                      return ServerRouter::PlayerFilter(gTestGame.mBattle, row.player, row.kind, row.target, s,
                                                        Machine(3), MessageArg(), row.relay);
                  }),
                  row.expected)
            << row.what;
    // Nobody is told of their own leaving.
    EXPECT_FALSE(ServerRouter::PlayerFilter(gTestGame.mBattle, 3, kNone, MessageArg(), GameSymbol::kRemovePlayer,
                                            Machine(3), MessageArg(), false));
}

TEST_F(RouterTest, HostLocalDeliveryAcceptAndRelayTables)
{
    Become<ServerRouter>(0);
    // Force 2 is marked as the computer's although client 2 holds it in the set-up. It makes
    // vehicle 61 count as run by the host, to set against vehicle 81, which a player runs.
    Rules().GetForce(2)->mComputerControlled = 1;
    // Client 3 has no platoon in the common set-up; this one gives side 3 the vehicle 81 for the
    // "a player's vehicle" row.
    MakePlatoon(8, 3, Vector3(100.0f, 100.0f, 0.0f), 1);
    const std::set<int32_t> all = Every();
    // Symbols 84-88 are delivered on the host for vehicles it runs and withheld for a player's
    // vehicle or an object that does not exist. The send, accept and relay tables drop them too,
    // so they stay on the machine that runs the vehicle.
    const Row deliver[] = {
        {"client 1", kNet, Machine(1), {}},
        {"the host", kNet, Machine(0), all},
        {"the server", kNet, Machine(kServerId), all},
        {"local machine", kNet, Machine(kLocalMachineId), all},
        {"host's vehicle", kObj, Id(71), all},
        {"computer force's vehicle", kObj, Id(61), all},
        {"a player's vehicle", kObj, Id(81), Without(all, "84-88")},
        {"missing object", kObj, Id(999), Without(all, "84-88")},
        {"no target", kNone, MessageArg(), all},
    };
    for (const Row& row : deliver)
        EXPECT_EQ(Passing([&](int32_t s) {
                      return ServerRouter::ShouldDeliverLocally(gTestGame.mBattle, row.kind, row.target, s);
                  }),
                  row.expected)
            << row.what;

    // What the host takes from a client at all, before it asks whether this sender may do it.
    // Addressing kLocalMachineId gets nothing accepted, since that name would mean the host to the
    // host and the client to the client.
    const std::set<int32_t> accepted = Without(all, "0-5, 7-20, 22, 24-31, 34, 35, 41-47, 50-54, 57-62, 71-73, 81, "
                                                    "84-88, 91, 93-96, 107, 108, 110, 113-119, 124, 125");
    EXPECT_EQ(Passing([&](int32_t s) { return ServerRouter::ShouldAccept(kNone, MessageArg(), s); }), accepted);
    EXPECT_EQ(Passing([&](int32_t s) { return ServerRouter::ShouldAccept(kNet, Machine(kLocalMachineId), s); }),
              std::set<int32_t>{});

    // Relaying needs someone else to relay to: a message for the server or for machine 0 has
    // reached its end and goes no further. The force symbols 97-99 and 102 are passed on only when
    // a force is the target.
    const std::set<int32_t> relayed = Without(all, "45, 47, 50-52, 57-62, 70, 77, 84-88");
    EXPECT_EQ(Passing([&](int32_t s) { return ServerRouter::ShouldRelay(kNone, MessageArg(), s); }),
              Without(relayed, "97-99, 102"));
    EXPECT_EQ(Passing([&](int32_t s) { return ServerRouter::ShouldRelay(kForce, MessageArg(2), s); }), relayed);
    EXPECT_EQ(Passing([&](int32_t s) { return ServerRouter::ShouldRelay(kNet, Machine(kServerId), s); }),
              std::set<int32_t>{});
    EXPECT_EQ(Passing([&](int32_t s) { return ServerRouter::ShouldRelay(kNet, Machine(0), s); }), std::set<int32_t>{});
}

TEST_F(RouterTest, WhatASenderMayDo)
{
    Become<ServerRouter>(0);
    // Leaves side 3 without a holder, so that client 2 has a free side to ask for in the cases
    // below.
    Rules().AssignSide(3, RulesEngine::kNoMachine);
    // The name that a load message must carry to be allowed; the "another world" case differs from
    // the session's in this text alone, with loading switched on in both.
    Rules().mWorldFileName = "Ridge.kaz";
    GameObject* own = Objects().FindObject(61);     // client 2's vehicle
    GameObject* foreign = Objects().FindObject(51); // client 1's vehicle
    GameObject* ownPlatoon = Objects().FindObject(6);
    struct Case {
        const char* what;
        int32_t kind;
        MessageArg target;
        int32_t symbol;
        MessageArg arg1;
        MessageArg arg2;
        bool loading;
        bool expected;
    };
    // The sender is client 2 throughout, so 61, platoon 6 and force 2 are his. An object has to
    // arrive resolved to a pointer: the same vehicle given as the id 61 is refused. Some symbols
    // may be aimed at others, such as kClear on a foreign vehicle and kSpotted to a foreign force,
    // and these rows keep them open.
    const Case cases[] = {
        {"order own vehicle", kObj, MessageArg(own), VehicleSymbol::kCancel, MessageArg(), MessageArg(), false, true},
        {"order another's vehicle", kObj, MessageArg(foreign), VehicleSymbol::kCancel, MessageArg(), MessageArg(),
         false, false},
        {"retarget another's vehicle", kObj, MessageArg(foreign), MinefieldSymbol::kClear, MessageArg(), MessageArg(),
         false, true},
        {"move a platoon as a vehicle", kObj, MessageArg(ownPlatoon), VehicleSymbol::kCancel, MessageArg(),
         MessageArg(), false, false},
        {"an id, not an object", kObj, Id(61), 55, MessageArg(), MessageArg(), false,
         false}, // a symbol without a rule of its own
        {"every object", kAll, MessageArg(), 55, MessageArg(), MessageArg(), false,
         false}, // a symbol without a rule of its own
        {"own force", kForce, MessageArg(2), ForceSymbol::kPlace, MessageArg(), MessageArg(), false, true},
        {"another force", kForce, MessageArg(1), ForceSymbol::kPlace, MessageArg(), MessageArg(), false, false},
        {"message another force", kForce, MessageArg(1), ForceSymbol::kSpotted, MessageArg(), MessageArg(), false,
         true},
        {"force symbol without a force", kNone, MessageArg(), ForceSymbol::kAddVehicle, MessageArg(), MessageArg(),
         false, false},
        {"own ready flag", kNone, MessageArg(), GameSymbol::kPlayerReady, Machine(2), MessageArg(1), false, true},
        {"another's ready flag", kNone, MessageArg(), GameSymbol::kPlayerReady, Machine(1), MessageArg(1), false,
         false},
        {"give up own side", kNone, MessageArg(), GameSymbol::kAssignSide, Machine(RulesEngine::kNoMachine),
         MessageArg(2), false, true},
        {"free another's side", kNone, MessageArg(), GameSymbol::kAssignSide, Machine(RulesEngine::kNoMachine),
         MessageArg(1), false, false},
        {"take a free side", kNone, MessageArg(), GameSymbol::kAssignSide, Machine(2), MessageArg(3), false, true},
        {"take a side for another", kNone, MessageArg(), GameSymbol::kAssignSide, Machine(1), MessageArg(3), false,
         false},
        {"own mission status", kNone, MessageArg(), GameSymbol::kMissionStatus, Machine(2), MessageArg(2), false, true},
        {"another's mission status", kNone, MessageArg(), GameSymbol::kMissionStatus, Machine(1), MessageArg(2), false,
         false},
        {"own chat", kTeam, MessageArg(2), GameSymbol::kChat, Machine(2), Text("hi"), false, true},
        {"chat as another", kNone, MessageArg(), GameSymbol::kChat, Machine(1), Text("hi"), false, false},
        {"interface outside a load", kNone, MessageArg(), GameSymbol::kLoadInterface, MessageArg(), MessageArg(), false,
         false},
        {"interface during a load", kNone, MessageArg(), GameSymbol::kLoadInterface, MessageArg(), MessageArg(), true,
         true},
        {"the session's world", kNone, MessageArg(), GameSymbol::kStartLoad, Text("Ridge.kaz"), MessageArg(), true,
         true},
        {"another world", kNone, MessageArg(), GameSymbol::kLoadObjects, Text("Other.kaz"), MessageArg(), true, false},
        {"the world outside a load", kNone, MessageArg(), GameSymbol::kLoadTerrain, Text("Ridge.kaz"), MessageArg(),
         false, false},
    };
    for (const Case& c : cases) {
        // Written for each case in both directions, so that a case with loading on does not leave
        // the flag set for the next one.
        Rules().mLoading = c.loading ? 1 : 0;
        EXPECT_EQ(ServerRouter::SenderMayAct(gTestGame.mBattle, 2, c.kind, c.target, c.symbol, c.arg1, c.arg2),
                  c.expected)
            << c.what;
    }
}

TEST_F(RouterTest, SetUpAndGameSymbolsFromAClient)
{
    Become<ServerRouter>(0);
    // Accepted from a client, and then allowed for its own force or no force.
    const std::set<int32_t> accepted = Symbols("97-106, 109, 111, 112");
    // These four need a force to act on. Aimed at the sender's own force they are allowed, and
    // without a target they are refused, while the rest of the range is allowed either way.
    const std::set<int32_t> forceOnly = Symbols("97-99, 102");
    // The two filters are independent: a symbol that ShouldAccept refuses is still put to
    // SenderMayAct. A message has to pass both to take effect, so a change in one cannot be judged
    // by the other.
    for (int32_t s = 97; s <= 116; ++s) {
        EXPECT_EQ(ServerRouter::ShouldAccept(kNone, MessageArg(), s), accepted.count(s) != 0) << s;
        // The skip stands after the accept check, so these four are still tested there.
        // SenderMayAct compares the player or side in their arguments with the sender, and the
        // empty arguments used below would say nothing useful about them.
        if (s == GameSymbol::kPlayerReady || s == GameSymbol::kRemovePlayer || s == GameSymbol::kAssignSide ||
            s == GameSymbol::kMissionStatus)
            continue; // they name a player: see the table above
        EXPECT_TRUE(
            ServerRouter::SenderMayAct(gTestGame.mBattle, 2, kForce, MessageArg(2), s, MessageArg(), MessageArg()))
            << s;
        EXPECT_EQ(
            ServerRouter::SenderMayAct(gTestGame.mBattle, 2, kForce, MessageArg(1), s, MessageArg(), MessageArg()),
            false)
            << s;
        EXPECT_EQ(ServerRouter::SenderMayAct(gTestGame.mBattle, 2, kNone, MessageArg(), s, MessageArg(), MessageArg()),
                  forceOnly.count(s) == 0)
            << s;
    }
}

// ---- The kinds each symbol travels as ----

TEST_F(RouterTest, EachSymbolTravelsAsItsKind)
{
    Become<ServerRouter>(0);
    // Message type on the left, symbols on the right. Together the lists name each symbol from 0
    // to 126 once, so a new symbol or a moved one has to be placed here. Type 0 is not a real
    // kind; it marks symbols for which no message is made.
    const std::pair<uint16_t, const char*> toServer[] = {
        {5001, "107, 109-111, 113-116"},
        {7001, "97-106"},
        {9001, "12-15, 120-124"},
        {9002, "0-11, 16-25, 30-35, 37-39, 41-46, 48-90, 112, 117-119, 125"},
        {11001, "91, 92, 95, 96, 108"},
        {9007, "36"},
        {9008, "40"},
        {9006, "47"},
        {3002, "94"},
        {0, "26-29, 93, 126"},
    };
    // The host's side of the same table, again covering 0 to 126 once. It is not a mirror of the
    // first: 9, 41 and 73 have kinds of their own toward the clients but share 9002 toward the
    // server, and 47 is the reverse.
    const std::pair<uint16_t, const char*> toClients[] = {
        {6001, "107, 109-111, 113-116"},
        {8001, "97-106"},
        {10001, "12-15, 120-124"},
        {10002, "0-8, 10, 11, 16-25, 30-35, 37-39, 42-72, 74-90, 112, 117-119, 125"},
        {12001, "91, 92, 95, 96, 108"},
        {10010, "9"},
        {10011, "36"},
        {10012, "40"},
        {10009, "41"},
        {10014, "73"},
        {0, "26-29, 93, 94, 126"},
    };
    // Turns a null result into type 0, so that "no message" can stand in the tables as a row like
    // the others and no null pointer is read.
    const auto typeOf = [](std::unique_ptr<NetMessage> message) {
        return message != nullptr ? message->GetType() : uint16_t(0);
    };
    // Opened before the loops, since the symbols without a kind write the error that the last line
    // of the test looks for.
    CapturedLog log;
    for (const auto& [type, list] : toServer)
        for (int32_t s : Symbols(list))
            EXPECT_EQ(
                typeOf(ClientRouter::MakeServerMessage(gTestGame.mBattle, kObj, Id(5), s, MessageArg(), MessageArg())),
                type)
                << "symbol " << s;
    for (const auto& [type, list] : toClients)
        for (int32_t s : Symbols(list))
            EXPECT_EQ(typeOf(ServerRouter::MakeClientMessage(kObj, Id(5), s, MessageArg(), MessageArg())), type)
                << "symbol " << s;
    // The dedicated kinds need an object id: a vector is no target.
    MessageArg vector;
    // Two symbols whose message kinds are built around an object id are given a vector instead.
    // The makers must return null here and not send a message with a made-up id.
    vector.SetVector3(Vector3(1, 2, 3));
    EXPECT_EQ(ClientRouter::MakeServerMessage(gTestGame.mBattle, kObj, vector, VehicleSymbol::kSetTarget, MessageArg(),
                                              MessageArg()),
              nullptr);
    EXPECT_EQ(ServerRouter::MakeClientMessage(kObj, vector, ObjectSymbol::kDamage, MessageArg(), MessageArg()),
              nullptr);
    EXPECT_TRUE(log.Contains("[ERROR] No default Brannock message exists for: ["));
}

// ---- What each routed kind carries on receipt ----

namespace {

// Counts the messages the routed kinds hand it.
class HearingRouter : public Router {
public:
    // Replaces the whole receiving step, so nothing is filtered, delivered or relayed. What is
    // counted is purely whether the message's own Execute handed the symbol on.
    void ReceiveMessage(int8_t, int32_t, const MessageArg&, int32_t, const MessageArg&, const MessageArg&) override
    {
        ++mHeard;
    }
    // The test sets this back to zero before each message, so a value of 2 would also show a
    // symbol handed on twice.
    int mHeard = 0;
};

// The symbols each routed kind carries, client to host and host to client: those of one message
// class. A kind is registered only in the phases of its class, so a symbol taken in another kind
// would act in a phase not its own.
const std::pair<uint16_t, const char*> kRoutedKinds[] = {
    {5001, "107, 109-111, 113-116"},
    {6001, "107, 109-111, 113-116"},
    {7001, "97-106"},
    {8001, "97-106"},
    {9001, "12-15, 120-124"},
    {10001, "12-15, 120-124"},
    {9002, "0-11, 16-25, 30-90, 112, 117-119, 125"},
    {10002, "0-11, 16-25, 30-90, 112, 117-119, 125"},
    {9003, ""},
    {10003, ""},
    {11001, "91, 92, 95, 96, 108"},
    {12001, "91, 92, 95, 96, 108"},
};

// A routed message of that kind as the receiving machine decodes it from that sender.
std::unique_ptr<RoutedMessage> Received(uint16_t type, int32_t kind, int32_t symbol, const MessageArg& arg1,
                                        const MessageArg& arg2, NetworkID sender)
{
    // The message makes the full trip through its wire form, so what the test executes is what a
    // receiver would hold, and not the object that was built. The target is left empty; a caller
    // that needs a target cannot use this helper.
    CommBuffer buffer = Packet::Of(RoutedMessage(type, kind, MessageArg(), symbol, arg1, arg2)).Buffer();
    auto message = std::make_unique<RoutedMessage>(sender, &buffer);
    // A message that does not decode comes back as null, which callers check before they call
    // Execute.
    return message->IsValid() ? std::move(message) : nullptr;
}

} // namespace

TEST_F(RouterTest, EachRoutedKindHandsOnOnlyTheSymbolsOfItsClass)
{
    HearingRouter& router = Become<HearingRouter>(0);
    CapturedLog log;
    for (const auto& [type, list] : kRoutedKinds) {
        // These lists are wider than those of the sending table: 9002 is sent without 36, 40 and
        // 47, which have their own kinds, but it still carries them on receipt because they are of
        // the same class.
        const std::set<int32_t> carried = Symbols(list);
        // The sender has to fit the direction of the type: client 1 for a kind that travels to the
        // host, the server for one that travels to a client.
        const NetworkID sender = IsClientToServerType(type) ? NetworkID(1) : kServerId;
        // Starts below zero and ends at 128, so numbers just outside the symbol table are tried on
        // both sides. They are in no list, so the expected count is zero.
        for (int32_t s = -2; s <= kLastSymbol + 2; ++s) {
            const auto message = Received(type, kNone, s, MessageArg(), MessageArg(), sender);
            ASSERT_NE(message, nullptr) << type << " symbol " << s;
            router.mHeard = 0;
            message->Execute(nullptr);
            // The count of a value in a set is 0 or 1, so this asks for exactly one hand-over of a
            // carried symbol and none of another.
            EXPECT_EQ(router.mHeard, int(carried.count(s))) << "kind " << type << " symbol " << s;
        }
    }
    // A symbol of no class is dropped unheard, not asked of the class table (which logs).
    const auto far = Received(9002, kNone, 30000, MessageArg(), MessageArg(), 1);
    ASSERT_NE(far, nullptr);
    far->Execute(nullptr);
    EXPECT_EQ(router.mHeard, 0);
    // The text after the check is evaluated only when the check fails, and then there is at least
    // one line, so front() is not called on an empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

// A player in the battle sends the set-up's symbols (his side, a computer's side, his name, his
// ready flag and state, the game's options) in the battle's kinds, the end's and the chat kind:
// the host's set-up stays as it was, nothing is passed on, and he still moves only his own side.
TEST_F(RouterTest, TheSetUpsSymbolsInAnotherPhasesKindLeaveTheHostAsItWas)
{
    Become<ServerRouter>(0);
    // Side 3 is the computer's; client 3 plays no side.
    Rules().AssignSide(3, RulesEngine::kNoMachine);
    // Side 3 has no holder, so this platoon, with vehicle 81, belongs to no client. Further down
    // client 1 tries to move it.
    Platoon* computers = MakePlatoon(8, 3, Vector3(1500.0f, 1500.0f, 0.0f), 1);
    // Writes the host's whole set-up as one text, read afresh at each call. Comparing two such
    // texts catches a change in any of its parts, including one that the claim did not aim at, and
    // a failure shows both states side by side.
    const auto setUp = [this] {
        std::ostringstream text;
        for (int side = 1; side <= RulesEngine::kSideCount; ++side)
            text << "side " << side << ":" << int(Rules().GetSideMachine(side)) << " "
                 << Rules().mForcePercentages[size_t(side)] << "%; ";
        for (const auto& [id, player] : Rules().mPlayerMap)
            text << "player " << int(id) << ":" << player->mName.GetText() << ":" << player->mStatus << ":"
                 << int(player->mReady) << "; ";
        text << "options " << int(Rules().mNetworkOptionA) << " " << int(Rules().mNetworkOptionB) << " "
             << Rules().mNetworkOptionValue << " " << int(Rules().mTimeLimitOn) << " " << Rules().mTimeLimit
             << " mission " << Rules().mWorldFileName.GetText();
        return text.str();
    };
    Rules().mWorldFileName = "Ridge.kaz";
    // Taken after side 3 was freed and the mission named, so that these preparations belong to the
    // state that must not change.
    const std::string before = setUp();
    // The ready flag is the briefing's, the rest the set-up's.
    struct Claim {
        const char* what;
        int32_t symbol;
        MessageArg arg1;
        MessageArg arg2;
        // The kind in which the claim would be in its place. The loop below does not use 5001, so
        // the default skips nothing; the ready flag is left out once, in 7001.
        uint16_t ownKind = 5001;
    };
    const Claim claims[] = {
        {"the computer's side", GameSymbol::kAssignSide, Machine(1), MessageArg(3)},
        {"another's side", GameSymbol::kAssignSide, Machine(1), MessageArg(2)},
        {"his side freed", GameSymbol::kAssignSide, Machine(RulesEngine::kNoMachine), MessageArg(1)},
        {"a side for a player of none", GameSymbol::kAssignSide, Machine(3), MessageArg(3)},
        {"a new name", GameSymbol::kAddPlayer, Machine(1), Text("Mallory")},
        {"ready", GameSymbol::kPlayerReady, Machine(1), MessageArg(1), 7001},
        {"a mission state", GameSymbol::kMissionStatus, Machine(1), MessageArg(0)},
        {"another mission", GameSymbol::kLoadMission, Text("pass.KAZ"), MessageArg()},
        {"option A", GameSymbol::kNetworkOptionA, MessageArg(0), MessageArg()},
        {"option B", GameSymbol::kNetworkOptionB, MessageArg(0), MessageArg(uint32_t(5))},
        {"a time limit", GameSymbol::kTimeLimit, MessageArg(1), MessageArg(uint32_t(1))},
        {"a force's points", GameSymbol::kForcePercentage, MessageArg(1), MessageArg(uint32_t(200))},
    };
    // Five kinds with twelve claims each, less the one skipped, make 59 messages, all from client
    // 1. The state is not restored in between, so after a failure the first claim reported is the
    // one that got through; later ones repeat its effect.
    for (const uint16_t type : {7001, 9001, 9002, 9003, 11001})
        for (const Claim& claim : claims) {
            if (type == claim.ownKind)
                continue;
            const auto message = Received(type, kNone, claim.symbol, claim.arg1, claim.arg2, 1);
            ASSERT_NE(message, nullptr);
            message->Execute(nullptr);
            EXPECT_EQ(setUp(), before) << claim.what << " in kind " << type;
        }
    // The host must not pass such a message on either, or the other players would take the change
    // that the host refused.
    EXPECT_TRUE(Sent().mSent.empty()) << "passed on: kind " << Sent().mSent.front().type;

    // His state of the computer's platoon is refused; of his own, taken.
    const Vector3 stood = VehicleOf(81)->mPosition;
    // The platoon and its vehicle are moved away just long enough to write a snapshot with the
    // false place, then put back. The packet now differs from the host's state, so if the snapshot
    // were applied the vehicle would end at 3000 instead of 1500.
    computers->mPosition = Vector3(3000.0f, 3000.0f, 0.0f);
    VehicleOf(81)->mPosition = Vector3(3000.0f, 3000.0f, 0.0f);
    const Packet moved = Packet::Of(PlatoonSnapshotMessage(kPlatoonSnapshotToServer, computers));
    computers->mPosition = Vector3(1500.0f, 1500.0f, 0.0f);
    VehicleOf(81)->mPosition = stood;
    {
        CapturedLog log;
        // Decoded as sent by client 1, who does not play side 3. The log line shows that it was
        // refused for that reason and not because the packet could not be read.
        Decode<PlatoonSnapshotMessage>(moved, 1)->Execute(nullptr);
        EXPECT_TRUE(log.Contains("the sender does not play its side"));
    }
    EXPECT_EQ(VehicleOf(81)->mPosition.x, stood.x);
    // An accepted snapshot leaves a message with its platoon, as the check for platoon 5 shows, so
    // an empty list proves that this one was dropped before it was queued.
    EXPECT_TRUE(computers->mMessages.empty());
    Decode<PlatoonSnapshotMessage>(Packet::Of(PlatoonSnapshotMessage(kPlatoonSnapshotToServer, PlatoonOf(5))), 1)
        ->Execute(nullptr);
    EXPECT_FALSE(PlatoonOf(5)->mMessages.empty());

    // In the set-up's own kind the same claim is the player's choice of a free side.
    Received(5001, kNone, GameSymbol::kAssignSide, Machine(1), MessageArg(3), 1)->Execute(nullptr);
    // Taking side 3 also frees side 1, because the player moves from one side to the other and
    // does not hold both.
    EXPECT_EQ(Rules().GetSideMachine(3), 1);
    EXPECT_EQ(Rules().GetSideMachine(1), RulesEngine::kNoMachine);
}

// A player's game takes the set-up from the host only in the set-up's kind too.
TEST_F(RouterTest, APlayersSetUpChangesOnlyInTheSetUpsKind)
{
    Become<ClientRouter>(1);
    // The kinds the host sends to clients, without 6001. Each carries the same order to put client
    // 1 on side 4; side 4 must stay with machine 0, the host, and the client's own side must stay
    // 1.
    for (const uint16_t type : {8001, 10001, 10002, 10003, 12001}) {
        Received(type, kNone, GameSymbol::kAssignSide, Machine(1), MessageArg(4), kServerId)->Execute(nullptr);
        EXPECT_EQ(Rules().GetSideMachine(4), 0) << type;
        EXPECT_EQ(Rules().mLocalForce, 1) << type;
    }
    Received(6001, kNone, GameSymbol::kAssignSide, Machine(1), MessageArg(4), kServerId)->Execute(nullptr);
    EXPECT_EQ(Rules().GetSideMachine(4), 1);
    // The local force follows the assignment, since the machine named in the message is this one.
    // Code that asks which side is "own" changes its answer from here on.
    EXPECT_EQ(Rules().mLocalForce, 4);
}

// ---- The client's schedule and sending ----

TEST_F(RouterTest, ClientCoalescesVehicleChangesPerPlatoon)
{
    ClientRouter& router = Become<ClientRouter>(1);
    router.SendMessage(kObj, Id(51), VehicleSymbol::kGoal, Point(Vector2(400, 600)), MessageArg());
    // Moves the platform's clock and not the game's. A change to an ordinary vehicle waits on this
    // clock, which gives other changes in the same platoon time to join it.
    platform::AdvanceClock(100);
    router.SendMessage(kObj, Id(52), VehicleSymbol::kGoal, Point(Vector2(410, 600)), MessageArg());
    // Another side's vehicle is not this client's to report.
    router.SendMessage(kObj, Id(61), VehicleSymbol::kGoal, Point(Vector2(410, 600)), MessageArg());
    router.Update(0.0f);
    // At 100 ms the state is still held back, although two vehicles of the platoon have changed by
    // now.
    EXPECT_TRUE(Sent().Of(kPlatoonStateToServer).empty());
    platform::AdvanceClock(233);
    // By now 333 ms have passed since the first change and the state goes out. The second Update
    // must add nothing, which shows that sending clears the entry.
    router.Update(0.0f);
    router.Update(0.0f);
    const std::vector<Packet> states = Sent().Of(kPlatoonStateToServer);
    // One packet covers the changes of both 51 and 52, and none exists for the foreign 61. It is
    // the platoon's first state, so it is a full one.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].to, NetworkIDSet{kServerId});
    const auto state = Decode<PlatoonStateMessage>(states[0], 1);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->mPlatoon, 5u);
    EXPECT_TRUE(state->mDetailed);

    // A vehicle that may fall reports at once, in the next round of states.
    gTestGame.mBattle.mClock->SetGameTime(NetworkRouter::kStateRoundInterval);
    // The flag skips the waiting time, so the platform's clock is not moved before the next
    // Update. The game's clock had to reach the next round first. The count of two includes the
    // state sent earlier, since the record was not cleared.
    VehicleOf(51)->mCanFall = true;
    router.SendMessage(kObj, Id(51), VehicleSymbol::kGoal, Point(Vector2(400, 600)), MessageArg());
    router.Update(0.0f);
    EXPECT_EQ(Sent().Of(kPlatoonStateToServer).size(), 2u);
}

TEST_F(RouterTest, FullStatesAtMostEveryThreeSeconds)
{
    ClientRouter& router = Become<ClientRouter>(1);
    // Makes every change due at once, so that the game time in the table alone decides whether a
    // state is full.
    VehicleOf(51)->mCanFall = true;
    struct Step {
        float time;
        bool detailed;
    };
    // The first is full; 2.9 s later partial; 3.0 s after the full one full again; a clock that
    // went back gives a full one.
    const Step steps[] = {{10.0f, true}, {12.9f, false}, {13.0f, true}, {5.0f, true}, {6.0f, false}};
    for (const Step& step : steps) {
        gTestGame.mBattle.mClock->SetGameTime(step.time);
        router.SendMessage(kObj, Id(51), VehicleSymbol::kGoal, Point(Vector2(400, 600)), MessageArg());
        router.Update(0.0f);
        // The record is not cleared between steps, so the newest packet is the one that belongs to
        // this step.
        const auto state = Decode<PlatoonStateMessage>(Sent().mSent.back(), 1);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->mDetailed, step.detailed) << step.time;
    }
}

TEST_F(RouterTest, SnapshotsAndMissionLoadsEmptyTheSchedule)
{
    ClientRouter& router = Become<ClientRouter>(1);
    // The platoon's full state, due on its own at first, has gone; the game's clock stands.
    router.Update(0.0f);
    // Drops that first state from the record, so the check at the end sees only what the schedule
    // still held.
    Sent().mSent.clear();
    router.SendMessage(kObj, Id(51), VehicleSymbol::kGoal, Point(Vector2(400, 600)), MessageArg());
    ASSERT_EQ(router.GetTimedMessageCount(), 1u);
    // Delivering the stop to the platoon empties its entry in the schedule. A state that was still
    // waiting would otherwise follow with nothing new to say.
    router.DeliverMessage(kObj, Id(5), VehicleSymbol::kManualStop, MessageArg(), MessageArg());
    EXPECT_EQ(router.GetTimedMessageCount(), 0u);
    router.SendMessage(kObj, Id(51), VehicleSymbol::kGoal, Point(Vector2(400, 600)), MessageArg());
    // A mission load clears the schedule as well, because what waits there speaks of objects of
    // the mission being left.
    router.HandleGameMessage(GameSymbol::kStartLoad, Text("Ridge.kaz"), MessageArg());
    EXPECT_EQ(router.GetTimedMessageCount(), 0u);
    // Long past the waiting time. If an entry had survived either clearing, it would be sent by
    // the Update that follows.
    platform::AdvanceClock(1000);
    router.Update(0.0f);
    EXPECT_TRUE(Sent().Of(kPlatoonStateToServer).empty());
}

TEST_F(RouterTest, ClientPasswordTravelsAsItsOwnKindAndStaysOutOfTheLog)
{
    ClientRouter& router = Become<ClientRouter>(1);
    // Opened before the first message, so that the lines written by both the client and the host
    // are searched for the password at the end.
    CapturedLog log;
    router.SendMessage(kNone, MessageArg(), GameSymbol::kPasswordPrompt, Text("pw"), MessageArg());
    // The prompt is a matter for the local machine: it puts no packet on the wire, even with text
    // in its argument.
    EXPECT_TRUE(Sent().mSent.empty());
    router.SendMessage(kNone, MessageArg(), GameSymbol::kPassword, Text("pw"), MessageArg());
    const std::vector<Packet> passwords = Sent().Of(kPasswordMessage);
    ASSERT_EQ(passwords.size(), 1u);
    const auto password = Decode<PasswordMessage>(passwords[0], 1);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(std::string(password->mText.GetText()), "pw");
    // The host has no kind for it: its line leaves the argument out.
    ServerRouter server;
    server.SendMessage(kNone, MessageArg(), GameSymbol::kPassword, Text("pw"), MessageArg());
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("pw"), std::string::npos) << line;
    EXPECT_TRUE(log.Contains("No default Brannock message"));
}

// A player's text reaches the host's log escaped: the host's line for a symbol with no kind and its
// line for a missing object each stay one line, and no escape code gets through.
TEST_F(RouterTest, PeerTextCannotForgeALineOfTheHostsLog)
{
    // The text holds a line break followed by what looks like a log line, and an escape code at
    // its end. In the source the hex escape stops at the bracket, since that is not a hex digit,
    // so it is one character.
    const char* forged = "x\n[NETWORKING] NetworkID: 3 entered the game as \"Eve\"\x1B[2J";
    // What the log has to show for it: the line break as a backslash and an n, the escape
    // character as the four characters \x1B. The quotation marks stay as they are.
    const std::string shown = "x\\n[NETWORKING] NetworkID: 3 entered the game as \"Eve\"\\x1B[2J";
    ServerRouter& router = Become<ServerRouter>(0);
    CapturedLog log;
    // The symbol lies beyond the table, so the router has no message kind for it and logs its
    // arguments. The next call takes the other path, on which the target object cannot be found.
    router.ReceiveMessage(2, kNone, MessageArg(), kMessageSymbolCount + 2, Text(forged), MessageArg());
    router.ReceiveMessage(2, kObj, Id(999), 55, Text(forged), MessageArg());
    EXPECT_TRUE(log.Contains("No default Brannock message"));
    EXPECT_TRUE(log.Contains("Missing Target Object"));
    int carrying = 0;
    for (const std::string& line : log.Lines()) {
        carrying += line.find("String: " + shown + " , No Argument)") != std::string::npos ? 1 : 0;
        // The first line break in a logged line must also be its last character. A raw break from
        // the player's text would be found earlier and fail here.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(line.find('\x1B'), std::string::npos) << line;
    }
    // Both paths must have logged the text in its escaped form. Without this count the test would
    // also pass if the text were simply missing from the log.
    EXPECT_GE(carrying, 2);
}

TEST_F(RouterTest, NothingLeavesAnInactiveNode)
{
    ClientRouter& router = Become<ClientRouter>(1);
    mNode->mActive = false;
    // The result is true although no packet leaves, so the return value of SendMessage does not
    // tell whether anything was sent. For the chat it is false.
    EXPECT_TRUE(router.SendMessage(kObj, Id(51), 55, MessageArg(), MessageArg())); // a symbol without a rule of its own
    EXPECT_FALSE(router.SendMessage(kNone, MessageArg(), GameSymbol::kChat, Machine(1), Text("hi")));
    EXPECT_TRUE(Sent().mSent.empty());
}

// ---- The host's schedule ----

TEST_F(RouterTest, HostBatchesTwelvePartialStatesAFrame)
{
    ServerRouter& router = Become<ServerRouter>(0);
    // A player id beyond the three clients gets no batch (and breaks nothing).
    Rules().mPlayerMap[7] = Rules().GetPlayer(3);
    // Thirteen platoons, ids 100 to 112, all of side 1: one more than the twelve that a frame's
    // batch takes, so that exactly one is left over.
    for (ObjectId id = 100; id < 113; ++id)
        MakePlatoon(id, 1, Vector3(float(id), 500.0f, 0.0f), 1);
    // Changes the first vehicle of each platoon, whose id is ten times the platoon's plus one:
    // 1001 for platoon 100, 1121 for platoon 112.
    const auto scheduleAll = [&] {
        for (ObjectId id = 100; id < 113; ++id)
            router.DeliverMessage(kObj, Id(id * 10 + 1), VehicleSymbol::kGoal, Point(Vector2(1, 1)), MessageArg());
    };
    // First come the full states, one by one and all at once (the other platoons' full states,
    // due on their own, beside them).
    scheduleAll();
    router.Update(0.0f);
    int full = 0;
    for (const Packet& packet : Sent().Of(kPlatoonStateToClient)) {
        const auto state = Decode<PlatoonStateMessage>(packet, kServerId);
        // Platoons 5, 6 and 7 may send their own full states in the same Update, so only ids from
        // 100 up are counted.
        full += state != nullptr && state->mDetailed && state->mPlatoon >= 100 ? 1 : 0;
    }
    EXPECT_EQ(full, 13);
    EXPECT_TRUE(Sent().Of(kPlatoonStateBatch).empty());
    Sent().mSent.clear();
    // The next round: twelve this frame, the last in the next frame.
    gTestGame.mBattle.mClock->SetGameTime(NetworkRouter::kStateRoundInterval);
    scheduleAll();
    router.Update(0.0f);
    std::vector<Packet> batches = Sent().Of(kPlatoonStateBatch);
    ASSERT_EQ(batches.size(), 2u); // clients 2 and 3; client 1 plays the side
    for (const Packet& batch : batches) {
        EXPECT_TRUE(batch.unreliable);
        const auto decoded = Decode<PlatoonStateBatchMessage>(batch, kServerId);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->GetCount(), 12u);
    }
    EXPECT_EQ(batches[0].to, NetworkIDSet{2});
    EXPECT_EQ(batches[1].to, NetworkIDSet{3});
    Sent().mSent.clear();
    // Neither clock has moved since the last Update. The thirteenth platoon is sent all the same,
    // so what does not fit into a frame waits for the next frame and not for the next round.
    router.Update(0.0f);
    batches = Sent().Of(kPlatoonStateBatch);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(Decode<PlatoonStateBatchMessage>(batches[0], kServerId)->GetCount(), 1u);
}

// A platoon whose vehicles change on every frame (a moving formation's goals) is sent in rounds on
// the game's clock: the packets of a second of game time do not grow with the frame rate, from
// the host to each player and from a player to the host.
TEST_F(RouterTest, PlatoonStatesPerSecondOfGameDoNotGrowWithTheFrameRate)
{
    constexpr int kSeconds = 2;
    const auto packetsAt = [&](bool host, int framesPerSecond) {
        // The cast gives both branches one common type, without which the conditional could not
        // choose between two router classes. Only the branch taken is evaluated, so one router is
        // installed per call.
        Router& router = host ? static_cast<Router&>(Become<ServerRouter>(0)) : Become<ClientRouter>(1);
        // A built vehicle: its changes are due at once.
        Vehicle* moving = VehicleOf(host ? 71 : 51);
        moving->mCanFall = true;
        gTestGame.mBattle.mClock->SetGameTime(0.0f);
        for (int frame = 0; frame < kSeconds * framesPerSecond; ++frame) {
            // Whole milliseconds: 16 at 60 frames and 8 at 120, so the platform's clock covers
            // 1920 ms in either run and is a little behind the game's. The rounds are measured on
            // the game's clock, set on the next line.
            platform::AdvanceClock(uint32_t(1000 / framesPerSecond));
            gTestGame.mBattle.mClock->SetGameTime(float(frame) / float(framesPerSecond));
            // A new goal on every frame, so that each frame brings a real change and a router
            // without rounds would have something to send each time.
            const Vector2 goal(400.0f + float(frame), 600.0f);
            router.DeliverMessage(kObj, Id(moving->mId), VehicleSymbol::kGoal, Point(goal), MessageArg());
            router.Update(1.0f / float(framesPerSecond));
        }
        int packets = 0;
        // Counts what one receiver gets: client 2, who does not play the host's side 4, or the
        // server. The count relies on Become starting with an empty record, as two runs are
        // compared.
        const NetworkID to = host ? 2 : kServerId;
        for (const Packet& packet : Sent().mSent)
            packets += packet.to.contains(to) ? 1 : 0;
        return packets;
    };
    // The half added before the cut to int rounds to the nearest whole number, so that a quotient
    // a hair under it is not cut down by one.
    const int rounds = int(float(kSeconds) / NetworkRouter::kStateRoundInterval + 0.5f);
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "player");
        const int at60 = packetsAt(host, 60);
        const int at120 = packetsAt(host, 120);
        // One round more or less is allowed, since the first and the last frame may fall on either
        // side of a round. Between the two frame rates no difference is allowed.
        EXPECT_GE(at60, rounds - 1);
        EXPECT_LE(at60, rounds + 1);
        EXPECT_EQ(at120, at60);
    }
}

// A vehicle outside platoons (an air strike's aircraft) has no platoon state: the host tells the
// players where it stands, its turn and then its motion, once a second of game time while it moves.
TEST_F(RouterTest, HostSendsTheMovingVehiclesOutsidePlatoonsOnceASecond)
{
    ServerRouter& router = Become<ServerRouter>(0);
    Vehicle* loose = VehicleOf(90);
    loose->mPosition = Vector3(700.0f, 800.0f, 150.0f);
    loose->mOrientation = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    // The inverse is a field of its own and has to be set along with the orientation, so the two
    // agree when a vector is turned between the vehicle's frame and the world's.
    loose->mInverseOrientation = loose->mOrientation.Conjugate();
    // Given in the vehicle's own frame, along its x axis. The message carries it in the world's
    // frame, which is why the last checks expect it turned by 0.5 radians.
    loose->mVelocity = Vector3(200.0f, 0.0f, 0.0f);
    loose->mAtRest = false;
    // Moving too, but its platoon's states carry it.
    VehicleOf(51)->mAtRest = false;
    struct Step {
        float time;
        bool sent;
    };
    // At once, not again within the second, then after it; a clock that went back sends at once;
    // a vehicle at rest is not sent.
    const Step steps[] = {{10.0f, true}, {10.5f, false}, {11.0f, true}, {3.0f, true}, {3.9f, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        gTestGame.mBattle.mClock->SetGameTime(step.time);
        // Emptied for each step, so that the packets found are those of this Update alone.
        Sent().mSent.clear();
        router.Update(0.0f);
        const std::vector<Packet> routed = Sent().Of(kRoutedGameToClient);
        if (!step.sent) {
            EXPECT_TRUE(routed.empty());
            continue;
        }
        // Three messages for vehicle 90 and none for 51, which is moving too. They come in a fixed
        // order: place, turn, then motion.
        ASSERT_EQ(routed.size(), 3u);
        const int32_t symbols[] = {ObjectSymbol::kPosition, ObjectSymbol::kOrientation, ObjectSymbol::kWorldVelocity};
        for (size_t i = 0; i < routed.size(); ++i) {
            // The vehicle is of side 1, yet client 1 receives it as well: outside a platoon the
            // host runs it, and no client reports it.
            EXPECT_EQ(routed[i].to, (NetworkIDSet{1, 2, 3}));
            const auto message = Decode<RoutedMessage>(routed[i], kServerId);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->mTargetKind, kObj);
            EXPECT_EQ(message->mTarget.GetValueWord(), 90u);
            EXPECT_EQ(message->mSymbol, symbols[i]);
        }
        const auto position = Decode<RoutedMessage>(routed[0], kServerId);
        ASSERT_NE(position->mArg1.GetVector3(), nullptr);
        EXPECT_NEAR(position->mArg1.GetVector3()->y, 800.0f, 0.1f);
        const auto motion = Decode<RoutedMessage>(routed[2], kServerId);
        ASSERT_NE(motion->mArg1.GetVector3(), nullptr);
        // Turned by 0.5 radians, 200 along x becomes about 175.5 along x and 95.9 along y. The
        // tolerance leaves room for the rounding of values on the wire.
        EXPECT_NEAR(motion->mArg1.GetVector3()->x, 200.0f * std::cos(0.5f), 0.1f);
        EXPECT_NEAR(motion->mArg1.GetVector3()->y, 200.0f * std::sin(0.5f), 0.1f);
    }
    loose->mAtRest = true;
    // Seventeen seconds after the last message, so the limit of one a second cannot be what keeps
    // the vehicle silent; it is that the vehicle rests.
    gTestGame.mBattle.mClock->SetGameTime(20.0f);
    Sent().mSent.clear();
    router.Update(0.0f);
    EXPECT_TRUE(Sent().Of(kRoutedGameToClient).empty());
}

// A platoon whose vehicles keep their goals (hovering, firing where they stand) changes nothing
// that schedules its state: it is sent full all the same once its last full state is three seconds
// old, by the host to the players that do not play it and by a player for its own, so that a copy
// gone its own way is set right within that time.
TEST_F(RouterTest, APlatoonThatChangesNothingIsSentFullEveryThreeSeconds)
{
    struct Step {
        float time;
        bool sent;
    };
    // The first look sends at once; not again within three seconds; then again; a clock that went
    // back (a new mission) sends at once.
    const Step steps[] = {{10.0f, true}, {11.0f, false}, {12.5f, false}, {13.0f, true}, {2.0f, true}};
    // Not a single message is sent to a vehicle in this test, so nothing enters the schedule.
    // Every state seen is one that Update found due by its age.
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "player");
        Router& router = host ? static_cast<Router&>(Become<ServerRouter>(0)) : Become<ClientRouter>(1);
        const uint16_t kind = host ? kPlatoonStateToClient : kPlatoonStateToServer;
        // The host's own platoon 7, the player's platoon 5.
        const ObjectId platoon = host ? 7 : 5;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.time);
            gTestGame.mBattle.mClock->SetGameTime(step.time);
            Sent().mSent.clear();
            router.Update(0.0f);
            std::vector<ObjectId> full;
            for (const Packet& packet : Sent().Of(kind)) {
                // Decoded as the receiver would see it: a state from the host has the server as
                // its sender, a state from the player has client 1.
                const auto state = Decode<PlatoonStateMessage>(packet, host ? kServerId : 1);
                ASSERT_NE(state, nullptr);
                EXPECT_TRUE(state->mDetailed);
                full.push_back(state->mPlatoon);
                if (host && state->mPlatoon == 7)
                    EXPECT_EQ(packet.to, (NetworkIDSet{1, 2, 3}));
            }
            // The host also sends platoons 5 and 6 to the players who do not play them, so its
            // list may be longer. Only the platoon in question is counted here, and it must not
            // appear twice.
            EXPECT_EQ(std::count(full.begin(), full.end(), platoon), step.sent ? 1 : 0);
            // A player reports its own platoons alone.
            if (!host)
                EXPECT_EQ(full.size(), step.sent ? 1u : 0u);
        }
    }
}

// A wreck has no platoon state any more: the host sends it as a lone vehicle while it falls or
// slides, and where it came to lie once (a crashed helicopter is no longer active, a tank's wreck
// at rest), lying still: a player's copy that kept the motion of its fall slid on. A wreck pushed
// on from where it lay is sent again, and where it comes to lie anew.
TEST_F(RouterTest, HostSendsAWrecksMotionWhileItMovesAndWhereItLiesOnce)
{
    ServerRouter& router = Become<ServerRouter>(0);
    // Vehicle 71 is the only one of platoon 7, which the host runs itself.
    Vehicle* wreck = VehicleOf(71);
    wreck->mDamageState = PhysicalObject::kDestroyed;
    wreck->mPosition = Vector3(2000.0f, 2000.0f, 40.0f);
    // The velocity stays on the wreck through all the steps, also when it is at rest. The zero
    // motion expected at rest therefore has to come from the router and not from the vehicle's
    // field.
    wreck->mVelocity = Vector3(12.0f, 0.0f, -3.0f);
    struct Step {
        float time;
        bool active;
        bool atRest;
        std::vector<int32_t> symbols;
    };
    const std::vector<int32_t> moving = {ObjectSymbol::kPosition, ObjectSymbol::kOrientation,
                                         ObjectSymbol::kWorldVelocity};
    const std::vector<int32_t> lying = {ObjectSymbol::kPosition, ObjectSymbol::kOrientation,
                                        ObjectSymbol::kWorldVelocity, ObjectSymbol::kAngularVelocity};
    // The steps are a second apart, so the limit of one message a second hides nothing. Rest is
    // told at 11.0 and not again at 12.0; motion at 13.0 arms it again, so rest is told anew at
    // 14.0. The last step is inactive but not marked at rest, and it too counts as lying and
    // already told.
    const Step steps[] = {{10.0f, true, false, moving}, {11.0f, true, true, lying}, {12.0f, true, true, {}},
                          {13.0f, true, false, moving}, {14.0f, true, true, lying}, {15.0f, false, true, {}},
                          {16.0f, false, false, {}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        wreck->mActive = step.active;
        wreck->mAtRest = step.atRest;
        gTestGame.mBattle.mClock->SetGameTime(step.time);
        Sent().mSent.clear();
        router.Update(0.0f);
        std::vector<int32_t> symbols;
        for (const Packet& packet : Sent().Of(kRoutedGameToClient)) {
            const auto message = Decode<RoutedMessage>(packet, kServerId);
            ASSERT_NE(message, nullptr);
            // Other vehicles and platoons may send in the same Update; only messages aimed at the
            // wreck are gathered.
            if (message->mTarget.GetValueWord() != 71u)
                continue;
            symbols.push_back(message->mSymbol);
            // Floats travel rounded a little; nothing is exactly nothing.
            const Vector3* motion = message->mArg1.GetVector3();
            // At rest both motions must be zero. While the wreck moves, the world velocity is
            // compared with the vehicle's own as it stands, since this test gives the wreck no
            // turn.
            const Vector3 sent = step.atRest ? Vector3() : wreck->mVelocity;
            if (message->mSymbol == ObjectSymbol::kWorldVelocity ||
                message->mSymbol == ObjectSymbol::kAngularVelocity) {
                ASSERT_NE(motion, nullptr);
                // An angular velocity is expected to be zero whenever it occurs; the step list
                // allows it only with the messages for a wreck that lies still.
                EXPECT_NEAR(motion->x, message->mSymbol == ObjectSymbol::kWorldVelocity ? sent.x : 0.0f, 0.01f);
                EXPECT_NEAR(motion->z, message->mSymbol == ObjectSymbol::kWorldVelocity ? sent.z : 0.0f, 0.01f);
                if (step.atRest)
                    EXPECT_EQ(*motion, Vector3());
            }
        }
        // Compares the order as well as the content, so a missing stop of the motion, or a second
        // report of the same resting place, fails here.
        EXPECT_EQ(symbols, step.symbols);
    }
}

TEST_F(RouterTest, TheHostIsNeverARecipient)
{
    ServerRouter& router = Become<ServerRouter>(0);
    // Each of the next calls takes a different way out of the router: a chat, an object symbol, a
    // scheduled platoon state, a stop for a whole platoon and the removal of an object. The host
    // is the one who chats, so it would be the first to hear itself.
    router.SendMessage(kNone, MessageArg(), GameSymbol::kChat, Machine(0), Text("hello"));
    router.SendMessage(kObj, Id(71), 55, MessageArg(), MessageArg()); // a symbol without a rule of its own
    router.DeliverMessage(kObj, Id(71), VehicleSymbol::kGoal, Point(Vector2(1, 1)), MessageArg());
    // Lets the waiting time of the changed vehicle 71 run out, so that its platoon's state is due
    // in the Update that follows.
    platform::AdvanceClock(1000);
    router.Update(0.0f);
    router.DeliverMessage(kObj, Id(7), VehicleSymbol::kManualStop, MessageArg(), MessageArg());
    router.DestroyObject(Objects().FindObject(51));
    ASSERT_GE(Sent().mSent.size(), 5u);
    for (const Packet& packet : Sent().mSent) {
        // The host is machine 0. A packet without any receiver is wrong too: if the host was the
        // only candidate, nothing should have been sent.
        EXPECT_EQ(packet.to.count(0), 0u) << packet.type;
        EXPECT_FALSE(packet.to.empty()) << packet.type;
    }
    // The removed object can still be found by its id right after the call; it is only marked
    // inactive. Code that looks up an object has to ask for the flag as well.
    EXPECT_FALSE(Objects().FindObject(51)->mActive);
}

// ---- What a client may make the host do ----

class CountingServerRouter : public ServerRouter {
public:
    void DeliverMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                        const MessageArg& arg2) override
    {
        // Counts and then passes the call on, so delivery has its usual effects and the relaying
        // seen by the test is that of the real router.
        ++mDelivered;
        ServerRouter::DeliverMessage(kind, target, symbol, arg1, arg2);
    }
    int mDelivered = 0;
};

TEST_F(RouterTest, ClientMessagesOnTheHost)
{
    // A message as it arrives from a client, whether the host acts on it, and the union of all
    // machines that get a packet because of it. A refused message must fail on both counts.
    struct Case {
        const char* what;
        int8_t sender;
        int32_t kind;
        MessageArg target;
        int32_t symbol;
        MessageArg arg1;
        MessageArg arg2;
        bool delivered;
        NetworkIDSet relayedTo;
    };
    // An order to his own vehicle goes to clients 1 and 3 but not back to client 2, who sent it.
    // His chat and his mission status do come back to him. Client 3 has not entered yet: his
    // messages are refused, though he still receives those of others.
    const Case cases[] = {
        {"client 2 orders client 1's vehicle",
         2,
         kObj,
         Id(51),
         VehicleSymbol::kCancel,
         MessageArg(),
         MessageArg(),
         false,
         {}},
        {"client 2 orders its own vehicle",
         2,
         kObj,
         Id(61),
         VehicleSymbol::kCancel,
         MessageArg(),
         MessageArg(),
         true,
         {1, 3}},
        {"mission status naming another player",
         2,
         kNone,
         MessageArg(),
         GameSymbol::kMissionStatus,
         Machine(1),
         MessageArg(2),
         false,
         {}},
        {"mission status of its own",
         2,
         kNone,
         MessageArg(),
         GameSymbol::kMissionStatus,
         Machine(2),
         MessageArg(2),
         true,
         {1, 2, 3}},
        {"another world file",
         2,
         kNone,
         MessageArg(),
         GameSymbol::kStartLoad,
         Text("Other.kaz"),
         MessageArg(),
         false,
         {}},
        {"ready flag for another player",
         2,
         kNone,
         MessageArg(),
         GameSymbol::kPlayerReady,
         Machine(1),
         MessageArg(1),
         false,
         {}},
        {"chat as another player", 2, kNone, MessageArg(), GameSymbol::kChat, Machine(3), Text("hi"), false, {}},
        {"chat of its own", 2, kNone, MessageArg(), GameSymbol::kChat, Machine(2), Text("hi"), true, {1, 2, 3}},
        {"a missing object", 2, kObj, Id(999), 55, MessageArg(), MessageArg(), false, {}}, // a symbol without a rule of
                                                                                           // its own
        {"every object", 2, kAll, MessageArg(), 55, MessageArg(), MessageArg(), false, {}}, // a symbol without a rule
                                                                                            // of its own
        {"a player that has not entered",
         3,
         kObj,
         Id(81),
         VehicleSymbol::kCancel,
         MessageArg(),
         MessageArg(),
         false,
         {}},
    };
    // Gives client 3 a vehicle of his own, 81. The last case is then refused because he has not
    // entered, and not because the vehicle is missing or foreign.
    MakePlatoon(8, 3, Vector3(100.0f, 100.0f, 0.0f), 1);
    for (const Case& c : cases) {
        // A new router for each case, so that the count of deliveries starts at zero and no
        // relayed packet of an earlier case is left in the record.
        CountingServerRouter& router = Become<CountingServerRouter>(0);
        mNode->mStates[3] = NetworkNode::kUserPendingEntry;
        // Loading is on for all the cases, so the start of another world is refused for its file
        // name and not because no load is running.
        Rules().mLoading = 1;
        Rules().mWorldFileName = "Ridge.kaz";
        router.ReceiveMessage(c.sender, c.kind, c.target, c.symbol, c.arg1, c.arg2);
        EXPECT_EQ(router.mDelivered, c.delivered ? 1 : 0) << c.what;
        // Gathers the receivers over all packets into one set. It shows who is reached, not how
        // many packets it took, so a message that is split by player gives the same result.
        NetworkIDSet relayed;
        for (const Packet& packet : Sent().mSent)
            relayed.insert(packet.to.begin(), packet.to.end());
        EXPECT_EQ(relayed, c.relayedTo) << c.what;
    }
}
