/*
 * Checks a RenderState's defaults, its switch flags and its reading of XML descriptions. ReadState
 * parses a string and applies it to a freshly constructed state, so whatever a description leaves
 * out shows its default. The larger tests loop over tables, and in the XML one each row carries
 * its own check function.
 */
#include <pugixml.hpp>

#include "engine/video/render_state.h"

#include <gtest/gtest.h>

namespace kovo::video {
namespace {

// A parse failure is reported with the text but does not stop the test; the checks then run on
// what was read from the document.
RenderState ReadState(const char* xml) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(xml)) << xml;
  RenderState state;
  state.Read(document.child("renderstate"));
  return state;
}

TEST(RenderStateTest, Defaults) {
  RenderState state;
  EXPECT_EQ(state.flags, 14);
  EXPECT_EQ(state.colorWriteMask, 14);
  EXPECT_EQ(state.stencilMask, 0xFFFFFFFFu);
  RenderState other;
  // Turning on the first three channels and not the last gives the default mask of 14 again, so
  // the two states compare equal.
  other.SetColorWrite(true, true, true, false);
  EXPECT_EQ(other, state);
  // Line width takes part in the comparison, so this one change makes the states differ.
  other.lineWidth = 2.0f;
  EXPECT_FALSE(other == state);
}

TEST(RenderStateTest, SetFlagsSetsTheFourSwitchesAndKeepsTheOtherFlags) {
  // The four switches are bits 1, 2, 4 and 8. The row 0xF0 | 5 adds high bits to 4 + 1: depth test
  // and blending come on and the high bits must have no effect.
  struct Case {
    uint8_t switches;
    bool blending, culling, depthTest, depthWrite;
  } cases[] = {
      {0, false, false, false, false},  {1, true, false, false, false},  {2, false, true, false, false},
      {4, false, false, true, false},   {8, false, false, false, true},  {15, true, true, true, true},
      {0xF0 | 5, true, false, true, false},
  };
  for (const Case& c : cases) {
    RenderState state;
    // Set beforehand to show that SetFlags replaces the four switches without clearing other
    // flags.
    state.SetStencilTest(true);
    state.SetFlags(c.switches);
    // The cast prints the switches as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(state.Has(RenderState::kBlending), c.blending) << int(c.switches);
    EXPECT_EQ(state.Has(RenderState::kCulling), c.culling) << int(c.switches);
    EXPECT_EQ(state.Has(RenderState::kDepthTest), c.depthTest) << int(c.switches);
    EXPECT_EQ(state.Has(RenderState::kDepthWrite), c.depthWrite) << int(c.switches);
    EXPECT_TRUE(state.Has(RenderState::kStencilTest)) << "not one of the switches";
    EXPECT_FALSE(state.Has(RenderState::kPolygonOffset)) << "high bits are not flags of their own";
  }
}

TEST(RenderStateTest, ReadsDescriptions) {
  // Rows cover missing, unknown and competing attributes. Where src, dst and srcColor are all
  // given, srcColor='one' decides and the factors are 1, 1, 0, 0, not the 6, 6, 7, 7 that src and
  // dst give alone.
  struct Case {
    const char* name;
    const char* xml;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*check)(const RenderState&);
  } cases[] = {
      {"wrong version", "<renderstate version='99'><blending val='true'/></renderstate>",
       [](const RenderState& s) { EXPECT_EQ(s, RenderState()); }},
      {"bare blending", "<renderstate><blending/></renderstate>",
       [](const RenderState& s) {
         // The element alone does not turn blending on; it needs val.
         EXPECT_FALSE(s.Has(RenderState::kBlending));
         EXPECT_EQ(s.blendFunc, BlendFunc());
       }},
      {"src and dst", "<renderstate><blending val='TRUE' src='srcAlpha' dst='invSrcAlpha'/></renderstate>",
       [](const RenderState& s) {
         EXPECT_TRUE(s.Has(RenderState::kBlending));
         // src fills the first two factors and dst the next two, so one name sets the pair. The
         // last field, the equation, stays 0.
         EXPECT_EQ(s.blendFunc, (BlendFunc{6, 6, 7, 7, 0}));
       }},
      {"srcColor wins", "<renderstate><blending src='srcAlpha' dst='invSrcAlpha' srcColor='one'/></renderstate>",
       [](const RenderState& s) { EXPECT_EQ(s.blendFunc, (BlendFunc{1, 1, 0, 0, 0})); }},
      {"unknown factor", "<renderstate><blending src='purple' dst='dstcolor'/></renderstate>",
       [](const RenderState& s) { EXPECT_EQ(s.blendFunc, (BlendFunc{1, 1, 4, 4, 0})); }},
      {"substract", "<renderstate><blending eq='substract'/></renderstate>",
       [](const RenderState& s) { EXPECT_EQ(s.blendFunc.eq, kBlendSubtract); }},
      {"subtract", "<renderstate><blending eq='Subtract'/></renderstate>",
       [](const RenderState& s) { EXPECT_EQ(s.blendFunc.eq, kBlendSubtract); }},
      {"bare stencil", "<renderstate><stencil val='true'/></renderstate>",
       [](const RenderState& s) {
         EXPECT_TRUE(s.Has(RenderState::kStencilTest));
         EXPECT_EQ(s.stencilFunc, kCompareLess);
         EXPECT_EQ(s.stencilRef, 1);
         EXPECT_EQ(s.stencilMask, 0xFFFFFFFFu);
         for (uint8_t op : {s.frontPass, s.frontSFail, s.frontZFail, s.backPass, s.backSFail, s.backZFail}) {
           EXPECT_EQ(op, kStencilKeep);  // a missing operation keeps the stencil value
         }
       }},
      {"per face", "<renderstate><stencil frontSFail='replace' pass='incrementWrap' func='ALWAYS' ref='3' mask='15'/></renderstate>",
       [](const RenderState& s) {
         EXPECT_EQ(s.frontSFail, kStencilReplace);
         // frontSFail names one face, so the back keeps its default, while a plain pass sets both
         // faces.
         EXPECT_EQ(s.backSFail, kStencilKeep);
         EXPECT_EQ(s.frontPass, kStencilIncrementWrap);
         EXPECT_EQ(s.backPass, kStencilIncrementWrap);
         EXPECT_EQ(s.stencilFunc, kCompareAlways);
         EXPECT_EQ(s.stencilRef, 3);
         EXPECT_EQ(s.stencilMask, 15u);
       }},
      {"culling front", "<renderstate><culling val='false' face='FRONT'/><winding val='cw'/></renderstate>",
       [](const RenderState& s) {
         EXPECT_FALSE(s.Has(RenderState::kCulling));
         EXPECT_EQ(s.cullFace, 1);
         EXPECT_EQ(s.winding, 0);
       }},
      {"culling other", "<renderstate><culling face='sideways'/></renderstate>",
       [](const RenderState& s) {
         // Culling stays on without val, unlike blending, and an unknown face name gives 0.
         EXPECT_TRUE(s.Has(RenderState::kCulling));
         EXPECT_EQ(s.cullFace, 0);
       }},
      {"depth", "<renderstate><depthTest val='false'/><depthWrite val='no'/></renderstate>",
       [](const RenderState& s) { EXPECT_EQ(s.flags & (RenderState::kDepthTest | RenderState::kDepthWrite), 0); }},
      {"polygon offset", "<renderstate><polygonOffset val='true' factor='1.5'/></renderstate>",
       [](const RenderState& s) {
         EXPECT_TRUE(s.Has(RenderState::kPolygonOffset));
         EXPECT_EQ(s.polygonOffsetFactor, 1.5f);
         // Units were not given, so they stay zero although the factor was read.
         EXPECT_EQ(s.polygonOffsetUnits, 0.0f);
       }},
  };
  for (const Case& c : cases) {
    // Adds the row's name to failures, since the expectations sit inside the lambdas.
    SCOPED_TRACE(c.name);
    c.check(ReadState(c.xml));
  }
}

}  // namespace
}  // namespace kovo::video
