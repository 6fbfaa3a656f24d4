#include "engine/core/stat_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kovo {
namespace {

std::vector<uint8_t> Bytes(const StatBuffer& buffer) {
  return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(out, bits);
}

StatPage* FindPage(const char* name) {
  for (StatPage* page : StatServer::Create().GetPages()) {
    if (page->GetName() == name) return page;
  }
  return nullptr;
}

TEST(StatPageColumns, NamesAlternateWithTypes) {
  StatPage page;
  page.SetName("ColumnsPage").AddColumn("Name").AddColumn("anything").AddColumn("Value").SetColumnType(kStatFloat)
      .SetColumnType(kStatInt)  // ignored: a column name is due
      .AddColumn("Count").SetColumnType(kStatUInt).AddColumn("Flag");
  const auto& columns = page.GetColumns();
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_STREQ(columns[0].name.c_str(), "Name");
  EXPECT_EQ(columns[0].type, kStatString);
  EXPECT_EQ(columns[1].type, kStatFloat);
  EXPECT_EQ(columns[2].type, kStatUInt);
  EXPECT_EQ(columns[3].type, 0u) << "no type given yet";
  EXPECT_NE(page.GetId(), 0u);
}

TEST(StatPageRows, SubscribedPageWritesRecordsAndCells) {
  StatPage page;
  page.SetName("RowsPage");
  StatServer& server = StatServer::Create();
  server.SubscribePage(page.GetId());
  ASSERT_TRUE(page.IsSubscribed());
  server.BeginFrame();
  page.NewRow().WriteFloat(1.5f);
  page.NewRow().WriteFloat(-2.0f);
  page.EndFrame();

  std::vector<uint8_t> expected = {kStatPageBegin};
  PutU32(expected, page.GetId());
  for (float value : {1.5f, -2.0f}) {
    expected.push_back(kStatRow);
    expected.push_back(kStatFloat);
    PutFloat(expected, value);
  }
  expected.push_back(kStatPageEnd);
  PutU32(expected, page.GetId());
  EXPECT_EQ(Bytes(page.GetData()), expected);

  // The next frame starts over.
  page.BeginFrame();
  page.SetRowCount(2);
  page.NewRow().WriteInt(-1).WriteUInt(2).WriteInt64(-3).WriteDouble(0.25).WriteBool(true).WriteString(String())
      .WriteCString("ab").WriteEmpty();
  std::vector<uint8_t> next = {kStatPageBegin};
  PutU32(next, page.GetId());
  next.insert(next.end(), {kStatRowCount, kStatUInt16, 2, 0, kStatRow});
  next.push_back(kStatInt);
  PutU32(next, 0xFFFFFFFFu);
  next.push_back(kStatUInt);
  PutU32(next, 2);
  next.push_back(kStatInt64);
  PutU32(next, 0xFFFFFFFDu);
  PutU32(next, 0xFFFFFFFFu);
  next.push_back(kStatDouble);
  next.insert(next.end(), {0, 0, 0, 0, 0, 0, 0xD0, 0x3F});
  next.insert(next.end(), {kStatBool, 1, kStatString, 0, 0, kStatString, 2, 0, 'a', 'b', kStatEmpty, 0});
  EXPECT_EQ(Bytes(page.GetData()), next);
}

TEST(StatPageRows, UnsubscribedPageWritesNoRecords) {
  StatPage page;
  page.SetName("QuietPage");
  page.BeginFrame();
  page.SetRowCount(1);
  page.NewRow();
  page.EndFrame();
  EXPECT_TRUE(page.GetData().IsEmpty());
}

TEST(StatPageKeys, DisabledKeysAndActions) {
  StatPage page;
  page.SetKeyEnabled(42, false);
  page.SetKeyEnabled(42, false);
  EXPECT_FALSE(page.IsKeyEnabled(42));
  EXPECT_TRUE(page.IsKeyEnabled(43));
  page.SetKeyEnabled(42, true);
  EXPECT_TRUE(page.IsKeyEnabled(42));
  page.SetKeyEnabled(7, false);
  page.EnableAllKeys();
  EXPECT_TRUE(page.IsKeyEnabled(7));

  int first = 0, second = 0;
  page.AddAction("Dump", [&] { ++first; });
  page.AddAction("DUMP", [&] { ++second; });
  EXPECT_TRUE(page.RunAction("dump"));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "the first action of a name stays";
  EXPECT_FALSE(page.RunAction("Missing"));
}

TEST(StatServerPages, SameNameKeepsTheLaterPageAndBothIds) {
  auto earlier = std::make_unique<StatPage>();
  earlier->SetName("TwinPage");
  StatPage later;
  later.SetName("TwinPage");
  EXPECT_NE(earlier->GetId(), later.GetId());
  EXPECT_EQ(FindPage("TwinPage"), &later);
  StatServer& server = StatServer::Create();
  server.TakeCatalogueChanged();
  earlier.reset();
  EXPECT_EQ(FindPage("TwinPage"), &later) << "the earlier page's end must not unlist the later one";
  EXPECT_TRUE(server.TakeCatalogueChanged());
  EXPECT_FALSE(server.TakeCatalogueChanged());
}

TEST(StatServerPages, SubscriptionsAndKeysByPageId) {
  StatPage page;
  page.SetName("SubscribedPage");
  StatServer& server = StatServer::Create();
  server.TakeHoldPages();
  server.SubscribePage(page.GetId());
  server.SubscribePage(page.GetId());
  EXPECT_TRUE(page.IsSubscribed());
  EXPECT_TRUE(server.TakeHoldPages());
  server.SubscribePage(0xFFFFFFF0u);
  EXPECT_FALSE(server.TakeHoldPages()) << "no page matched";
  server.UnsubscribePage(0xFFFFFFF0u);
  EXPECT_TRUE(page.IsSubscribed());

  server.SetPageKeys(page.GetId(), 99, false);
  EXPECT_FALSE(page.IsKeyEnabled(99));
  server.ResetSubscriptions();
  EXPECT_FALSE(page.IsSubscribed());
  EXPECT_TRUE(page.IsKeyEnabled(99));
  server.SubscribePage(page.GetId());
  server.UnsubscribePage(page.GetId());
  EXPECT_FALSE(page.IsSubscribed());
}

TEST(StatServerOptions, FirstRegistrationStays) {
  StatServer& server = StatServer::Create();
  bool first = false, second = false;
  server.AddOptionVariable("TestVariableOption", &first, StatServer::kEngineOption);
  server.AddOptionVariable("testvariableoption", &second, StatServer::kGameOption);
  server.SetOptionValue("TESTVARIABLEOPTION", true);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(server.GetOptions().at("TestVariableOption").group, StatServer::kEngineOption);

  bool stored = false;
  server.AddOption("TestSetterOption", [&](bool on) { stored = on; }, [&] { return stored; }, 0);
  server.SetOptionValue("TestSetterOption", true);
  bool value = false;
  ASSERT_TRUE(server.GetOptionValue("TestSetterOption", value));
  EXPECT_TRUE(value);

  const size_t count = server.GetOptions().size();
  server.SetOptionValue("NeverRegistered", true);
  EXPECT_EQ(server.GetOptions().size(), count);
  EXPECT_FALSE(server.GetOptionValue("NeverRegistered", value));
  server.AddOption("TestEmptyOption", nullptr, nullptr, 0);
  server.SetOptionValue("TestEmptyOption", true);  // neither variable nor setter: ignored

  server.RemoveOption("TestSetterOption");
  server.RemoveOption("NeverRegistered");
  EXPECT_FALSE(server.HasOption("TestSetterOption"));
  EXPECT_TRUE(server.HasOption("TestVariableOption"));
  server.RemoveOption("TestVariableOption");
  server.RemoveOption("TestEmptyOption");
}

TEST(StatServerConsole, CommandsAndPrintsQueueLengthPrefixedText) {
  StatServer& server = StatServer::Create();
  server.GetConsoleText().Clear();
  server.SetCommandHandler(nullptr);
  server.RunCommand("print(1)");
  EXPECT_TRUE(server.GetConsoleText().IsEmpty()) << "no handler: nothing";
  server.SetCommandHandler([](const String& command) { return String::Format("ran %s", command.c_str()); });
  server.RunCommand("x");
  server.Print("hi");
  const std::vector<uint8_t> expected = {5, 0, 'r', 'a', 'n', ' ', 'x', 2, 0, 'h', 'i'};
  EXPECT_EQ(Bytes(server.GetConsoleText()), expected);
  server.SetCommandHandler(nullptr);
  server.GetConsoleText().Clear();

  server.SetReplyText("done");
  EXPECT_STREQ(server.TakeReplyText().c_str(), "done");
  EXPECT_TRUE(server.TakeReplyText().IsEmpty());
  server.PostPair("default", "warning");
  ASSERT_FALSE(server.GetPendingPairs().empty());
  EXPECT_STREQ(server.GetPendingPairs().back().first.c_str(), "default");
  server.GetPendingPairs().clear();
}

}  // namespace
}  // namespace kovo
