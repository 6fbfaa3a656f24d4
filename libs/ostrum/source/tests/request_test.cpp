#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "libs/ostrum/source/ostrum_request.h"
#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum::testing {
namespace {

enum class Set { kInt, kUInt, kReal, kBool, kString, kArray, kNull, kMissing };

void Put(OstrumRequest& request, Set how) {
  switch (how) {
    case Set::kInt: request["p"] = 5; break;
    case Set::kUInt: request["p"] = 5u; break;
    case Set::kReal: request["p"] = 5.5; break;
    case Set::kBool: request["p"] = true; break;
    case Set::kString: request["p"] = "five"; break;
    case Set::kArray: request["p"] = Json::Value(Json::arrayValue); break;
    case Set::kNull: request["p"] = Json::Value(); break;
    case Set::kMissing: break;
  }
}

TEST(OstrumRequestValidation, ExactJsonTypesOnly) {
  struct Row {
    Set set;
    int wanted;
    int32_t mandatory;
    int32_t optional;
  };
  const Row rows[] = {
      {Set::kInt, Json::intValue, 0, 0},
      {Set::kUInt, Json::intValue, -22, -22},  // no conversion between integer kinds
      {Set::kInt, Json::uintValue, -22, -22},
      {Set::kUInt, Json::uintValue, 0, 0},
      {Set::kReal, Json::intValue, -22, -22},
      {Set::kBool, Json::intValue, -22, -22},
      {Set::kReal, Json::realValue, 0, 0},
      {Set::kBool, Json::booleanValue, 0, 0},
      {Set::kString, Json::stringValue, 0, 0},
      {Set::kInt, Json::stringValue, -22, -22},
      {Set::kArray, Json::arrayValue, 0, 0},
      {Set::kString, Json::arrayValue, -22, -22},
      {Set::kNull, Json::stringValue, -22, 0},
      {Set::kMissing, Json::stringValue, -22, 0},
      {Set::kMissing, Json::intValue, -22, 0},
  };
  for (const Row& row : rows) {
    for (bool mandatory : {true, false}) {
      OstrumRequest request;
      Put(request, row.set);
      const int32_t result = mandatory ? request.ValidateMandatoryParam("p", row.wanted)
                                       : request.ValidateOptionalParam("p", row.wanted);
      const int32_t expected = mandatory ? row.mandatory : row.optional;
      const std::string where = "set " + std::to_string(static_cast<int>(row.set)) + " wanted " +
                                std::to_string(row.wanted) + (mandatory ? " mandatory" : " optional");
      EXPECT_EQ(result, expected) << where;
      EXPECT_EQ(request.IsValid(), expected == 0 ? 1 : 0) << where;
      EXPECT_EQ(request.GetResponseCode(), expected == 0 ? OstrumRequest::kNoResultYet : -22) << where;
    }
  }
}

TEST(OstrumRequestValidation, AnEarlierFailureSticks) {
  OstrumRequest request;
  request["name"] = "x";
  EXPECT_EQ(request.ValidateMandatoryParam("absent", Json::stringValue), -22);
  EXPECT_EQ(request.ValidateMandatoryParam("name", Json::stringValue), 0);
  EXPECT_EQ(request.ValidateOptionalParam("absent", Json::intValue), 0);
  EXPECT_EQ(request.IsValid(), 0);
  EXPECT_EQ(request.GetResponseCode(), -22);
  // Reading a parameter creates nothing.
  EXPECT_TRUE(request.GetInputValue("other").isNull());
  EXPECT_EQ(request.ValidateOptionalParam("other", Json::stringValue), 0);
}

// Each getter answers only the kind last stored; the others leave their outputs alone.
TEST(OstrumRequestResults, EachGetterReadsItsKind) {
  const char raw[] = {'a', '\0', 'b', 'c'};
  const int32_t rawSize = 4;
  struct Row {
    int32_t kind;
    int32_t list, rawResult, text, integer;
  };
  const Row rows[] = {
      {OstrumRequest::kNone, -300, -300, -300, -300},
      {OstrumRequest::kList, 0, -300, -300, -300},
      {OstrumRequest::kRaw, -300, 0, 0, -300},
      {OstrumRequest::kText, -300, -300, 0, -300},
      {OstrumRequest::kInteger, -300, -300, -300, 0},
  };
  for (const Row& row : rows) {
    OstrumRequest request;
    std::vector<BaseJsonServiceResponse> callerList;
    request.SetResponseListOutput(&callerList);
    switch (row.kind) {
      case OstrumRequest::kList:
        request.SetResponse(std::vector<BaseJsonServiceResponse>{BaseJsonServiceResponse(Json::Value("item"), 3)});
        break;
      case OstrumRequest::kRaw:
        request.SetResponse(raw, &rawSize);
        break;
      case OstrumRequest::kText:
        request.SetResponse(std::string("text"));
        break;
      case OstrumRequest::kInteger:
        request.SetResponse(int32_t{42});
        break;
      default:
        break;
    }
    EXPECT_EQ(request.GetResponseType(), row.kind);
    std::vector<BaseJsonServiceResponse> list(1);
    const void* data = &row;
    int32_t size = -7;
    std::string text = "untouched";
    int32_t integer = -7;
    EXPECT_EQ(request.GetResponse(list), row.list) << row.kind;
    EXPECT_EQ(request.GetResponse(&data, &size), row.rawResult) << row.kind;
    EXPECT_EQ(request.GetResponse(text), row.text) << row.kind;
    EXPECT_EQ(request.GetResponse(integer), row.integer) << row.kind;
    switch (row.kind) {
      case OstrumRequest::kList:
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].GetValue().asString(), "item");
        EXPECT_EQ(list[0].GetItemType(), 3);
        ASSERT_EQ(callerList.size(), 1u) << "the caller's list gets a copy";
        break;
      case OstrumRequest::kRaw:
        EXPECT_EQ(size, 4);
        EXPECT_NE(data, static_cast<const void*>(raw)) << "a copy of the bytes";
        EXPECT_EQ(std::memcmp(data, raw, 4), 0);
        EXPECT_EQ(text, std::string(raw, 4)) << "the zero byte included";
        break;
      case OstrumRequest::kText:
        EXPECT_EQ(text, "text");
        break;
      case OstrumRequest::kInteger:
        EXPECT_EQ(integer, 42);
        break;
      default:
        break;
    }
    if (row.list != 0) { EXPECT_EQ(list.size(), 1u); }
    if (row.rawResult != 0) { EXPECT_EQ(size, -7); }
    if (row.text != 0) { EXPECT_EQ(text, "untouched"); }
    if (row.integer != 0) { EXPECT_EQ(integer, -7); }
  }
}

TEST(OstrumRequestResults, ALaterKindReplacesTheKindOnly) {
  OstrumRequest request;
  request.SetResponse(std::string("first"));
  const int32_t size = 2;
  request.SetResponse("xy", &size);
  request.SetResponse("zw", &size);  // the old buffer freed (ASan)
  std::string text;
  EXPECT_EQ(request.GetResponse(text), 0);
  EXPECT_EQ(text, "zw");
  request.SetResponse(int32_t{1});
  EXPECT_EQ(request.GetResponse(text), -300);
}

struct Delivered {
  int calls = 0;
  int32_t code = 0;
  int32_t result = 0;
  std::string text = "none";
};
Delivered classicSeen;
Delivered requestSeen;
int requestSeenCancelled = -1;

void Classic(int32_t code, const std::string& text, int32_t result, void* data) {
  auto* seen = static_cast<Delivered*>(data);
  ++seen->calls;
  seen->code = code;
  seen->result = result;
  seen->text = text;
}

void WithRequest(OstrumRequest request) {
  auto* seen = static_cast<Delivered*>(request.GetUserData());
  ++seen->calls;
  seen->code = request.GetOperationCode();
  seen->result = request.GetResponseCode();
  request.GetResponse(seen->text);
  requestSeenCancelled = request.IsCancelled();
}

TEST(OstrumRequestCallback, WhatEachCompletionDelivers) {
  enum class Kind { kClassic, kRequest, kNone };
  struct Row {
    Kind kind;
    bool cancelled;
    int32_t runResult;
    int32_t deliveredResult;
    std::string deliveredText;
    int cancelledAfter;
  };
  const Row rows[] = {
      {Kind::kClassic, false, 0, 7, "", 0},
      {Kind::kClassic, true, 0, 606, "", 1},
      {Kind::kRequest, false, 0, 7, "answer", 0},
      {Kind::kRequest, true, 0, 606, "answer", 0},
      {Kind::kNone, false, -301, 0, "none", 0},
      {Kind::kNone, true, -301, 0, "none", 0},
  };
  for (const Row& row : rows) {
    Delivered seen;
    OstrumRequest request;
    request.SetOperationCode(8001);
    if (row.kind == Kind::kClassic) request.SetCallback(&Classic, &seen);
    if (row.kind == Kind::kRequest) request.SetRequestCallback(&WithRequest, &seen);
    EXPECT_EQ(request.IsAsyncOperation(), row.kind == Kind::kNone ? 0 : 1);
    if (row.cancelled) request.Cancel();
    // The worker's result, stored after a cancellation, does not replace 606.
    request.SetResponseCode(7);
    request.SetResponse(std::string("answer"));
    const std::string where = std::to_string(static_cast<int>(row.kind)) + (row.cancelled ? " cancelled" : "");
    for (int run = 1; run <= 2; ++run) {
      EXPECT_EQ(request.RunCallback(), row.runResult) << where;
      EXPECT_EQ(seen.calls, row.kind == Kind::kNone ? 0 : run) << where;
      if (row.kind != Kind::kNone) {
        EXPECT_EQ(seen.code, 8001) << where;
        EXPECT_EQ(seen.result, row.deliveredResult) << where << " run " << run;
      }
      EXPECT_EQ(seen.text, row.deliveredText) << where;
      EXPECT_EQ(request.IsCancelled(), row.cancelledAfter) << where;
    }
    if (row.kind == Kind::kRequest) { EXPECT_EQ(requestSeenCancelled, 0) << "cleared before the callback"; }
  }
}

TEST(OstrumRequestCopies, CallbacksBelongToTheHandleTheStateIsShared) {
  Delivered seen;
  OstrumRequest early;
  OstrumRequest request = early;
  request.SetCallback(&Classic, &seen);
  OstrumRequest late(request);
  EXPECT_EQ(early.RunCallback(), -301) << "copied before the callback was set";
  EXPECT_EQ(late.RunCallback(), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(early.IsAsyncOperation(), 1) << "the flag is shared";
  late.SetResponse(int32_t{3});
  int32_t value = 0;
  EXPECT_EQ(early.GetResponse(value), 0);
  EXPECT_EQ(value, 3);

  // Assignment drops the old state (its last handle: freed, ASan) and shares the other's.
  OstrumRequest other;
  other.SetResponse(std::string("other"));
  OstrumRequest target;
  target.SetResponse(std::string("mine"));
  target = other;
  target = target;
  std::string text;
  target.GetResponse(text);
  EXPECT_EQ(text, "other");
  other.SetResponse(std::string("changed"));
  target.GetResponse(text);
  EXPECT_EQ(text, "changed");
}

TEST(OstrumRequestCopies, CopyAssignReleaseFromEightThreads) {
  OstrumRequest shared;
  shared.SetResponse(std::string("kept"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared, t] {
      OstrumRequest mine;
      for (int i = 0; i < 2000; ++i) {
        OstrumRequest copy(shared);
        mine = copy;
        if (i % 7 == t) copy.Cancel();
        OstrumRequest another;
        another = mine;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::string text;
  EXPECT_EQ(shared.GetResponse(text), 0);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(shared.IsCancelled(), 1);
}

TEST(OperationRanges, RangesBucketsAndLimits) {
  struct Row {
    int32_t code, range, bucket;
  };
  const Row rows[] = {
      {-5, -1, 0},      {0, -1, 0},       {499, -1, 0},     {500, 500, 0},    {503, 500, 0},    {999, 500, 0},
      {1000, 1000, 1},  {1024, 1000, 1},  {1500, 1500, 3},  {2001, 2000, 4},  {2518, 2500, 10}, {3001, 3000, 11},
      {3499, 3000, 11}, {3500, 3500, 2},  {4046, 4000, 5},  {4501, 4500, 6},  {5000, 5000, 8},  {5500, 5500, 7},
      {6000, 6000, 9},  {6501, 6500, 12}, {7001, 7000, 13}, {7500, 7500, 14}, {8001, 8000, 15}, {8499, 8000, 15},
      {8500, 8500, 16}, {8501, 8500, 16}, {99999, 8500, 16},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GetOperationRange(row.code), row.range) << row.code;
    EXPECT_EQ(GetServiceBucket(row.code), row.bucket) << row.code;
  }
  EXPECT_EQ(GetConcurrencyLimit(), 1);
  EXPECT_GT(GetTimeInMilliseconds(), int64_t{1600000000} * 1000);
}

}  // namespace
}  // namespace ostrum::testing
