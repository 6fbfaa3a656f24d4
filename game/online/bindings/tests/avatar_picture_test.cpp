// Avatar pictures: the avatar's texture becomes a new display object whose definition draws two
// triangles of the bitmap under the instance's world matrix; nothing is made from a buffer that
// cannot hold the texture.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/online/bindings/clan_classes.h"
#include "game/online/bindings/image_character_def.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "libs/flinta/character.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "game/online/clan_records.h"
#include "social_framework/avatar.h"

namespace {

using namespace online_bindings_test;

constexpr const char* kPackage = "Online.SocialFramework";

// An avatar the test fills with a picture; it loads nothing itself.
class TestAvatar : public socialframework::Avatar {
 public:
  TestAvatar() : Avatar(nullptr) {}
  std::string GetUrl() override { return ""; }
  void SetUrl(const std::string&) override {}
  // Fills side * side * components bytes with a repeating pattern. The cast keeps the low eight
  // bits, so byte 36 is 252 and byte 37, from 259, is 3.
  void Fill(int32_t side, int32_t components) {
    socialframework::AvatarPixels pixels(new uint8_t[size_t(side) * side * components]);
    for (int32_t i = 0; i < side * side * components; ++i) pixels[i] = uint8_t(i * 7);
    SetImage(std::move(pixels), side, side, side, components);
  }

 protected:
  void DoLoad() override {}
  void DoCancelLoad() override {}
};

class AvatarPictureTest : public OnlineBindingsTest {
 protected:
  // The value only borrows the avatar, so the avatar has to outlive it. The tests declare the
  // avatar first, and locals are destroyed in reverse order.
  flinta::ASValue Wrap(socialframework::Avatar* avatar) {
    flinta::ASValue value;
    CreateNativeObject(&value, player.get(), kPackage, "Avatar", SocialLoadablePointers("Avatar", avatar), false);
    return value;
  }
  flinta::testing::RecordingRenderHandler handler;
};

TEST_F(AvatarPictureTest, ALoadedAvatarBecomesTwoTrianglesOfItsTexture) {
  struct Case {
    const char* why;
    int32_t components;
  };
  for (const Case& c : {Case{"RGB", 3}, Case{"RGBA", 4}}) {
    SCOPED_TRACE(c.why);
    TestAvatar avatar;
    avatar.Fill(8, c.components);
    flinta::ASValue wrapped = Wrap(&avatar);
    EXPECT_EQ(Call(wrapped.toObject(), "GetTexSize"), "8");
    EXPECT_EQ(Call(wrapped.toObject(), "GetComponents"), std::to_string(c.components));
    // The recorder is shared by both cases, so it is emptied here; otherwise calls[0] and the draw
    // count below would include the RGB case when RGBA runs.
    handler.calls.clear();
    handler.draws.clear();
    flinta::ASValue first = CallValue(wrapped.toObject(), "GetImage", {});
    flinta::ASValue second = CallValue(wrapped.toObject(), "GetImage", {});
    ASSERT_TRUE(first.isObject());
    EXPECT_NE(first.toObject(), second.toObject()) << "a new display object each call";
    // The class is checked before the static cast to Character below, which would accept any
    // object.
    ASSERT_TRUE(first.toObject()->is(flinta::kClassCharacter));
    auto* picture = static_cast<flinta::Character*>(first.toObject());
    flinta::CharacterDef* definition = picture->getDefinition();
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->is(ImageCharacterDef::kClassImageCharacterDef));
    EXPECT_TRUE(definition->is(flinta::kClassBitmapCharacterDef));
    // The corner at 8,8 still belongs to the picture of side 8, while 8.5 lies beyond its right
    // edge.
    EXPECT_TRUE(definition->pointTestLocal(8, 8)) << "edges included";
    EXPECT_FALSE(definition->pointTestLocal(8.5f, 4));
    // A bitmap of the texture side from an image, named by the avatar's serial.
    const uint64_t serial = ObjectLiveness::SerialOf(static_cast<const socialframework::LivenessTracked*>(&avatar));
    ASSERT_FALSE(handler.calls.empty());
    // RGB and RGBA give the same text apart from the serial, so the component count does not
    // change how the bitmap is created.
    EXPECT_EQ(handler.calls[0], "createBitmap 2 8x8 " + std::to_string(serial));
    // Drawn under a translated world matrix: the corners, the bitmap, the matrix.
    flinta::Matrix moved;
    moved.m[0][2] = 30;
    moved.m[1][2] = 12;
    picture->setMatrix(moved);
    definition->display(picture);
    handler.flush();
    ASSERT_EQ(handler.draws.size(), 1u);
    const auto& draw = handler.draws[0];
    // The list holds four corners as x and y pairs: 0,0 then 8,0 then 0,8 then 8,8. They stay in
    // the picture's own units; the move by 30 and 12 appears only in the matrix checked below.
    EXPECT_EQ(draw.vertices, (std::vector<float>{0, 0, 8, 0, 0, 8, 8, 8}));
    EXPECT_NE(draw.bitmap, nullptr);
    EXPECT_EQ(draw.matrix.m[0][2], 30);
    EXPECT_EQ(draw.matrix.m[1][2], 12);
  }
}

TEST_F(AvatarPictureTest, NoPictureWithoutALoadedTextureThatFits) {
  flinta::smart_ptr<flinta::ASObject> empty = New(kPackage, "Avatar");
  EXPECT_EQ(Call(empty.get(), "GetImage"), "undefined") << "wraps nothing";
  TestAvatar downloading;
  // No pixels are set and the status says loading, so this avatar differs from the empty wrapper
  // above in that an object is there but its picture is not.
  downloading.SetLoadStatus(socialframework::Loadable::LOADING, "");
  EXPECT_EQ(Call(Wrap(&downloading).toObject(), "GetImage"), "undefined") << "still downloading";
  TestAvatar large;
  // The buffer is complete here, 4096 * 4096 * 3 bytes, so a short buffer cannot be the reason for
  // the refusal.
  large.Fill(4096, 3);
  EXPECT_EQ(Call(Wrap(&large).toObject(), "GetImage"), "undefined") << "a side above 2048";
  // The picture maker itself refuses a buffer shorter than the texture.
  std::vector<uint8_t> pixels(4 * 4 * 4 - 1);
  flinta::ASValue result;
  // Side 4 with 4 components needs 64 bytes and the buffer has 63, so the result stays undefined.
  MakeImageObject(&result, player.get(), pixels.data(), static_cast<int64_t>(pixels.size()), 4, 4, 1);
  EXPECT_TRUE(result.isUndefined());
  // The same 63 bytes are enough for 3 components. This shows that the refusal above came from the
  // size and not from the other arguments.
  MakeImageObject(&result, player.get(), pixels.data(), static_cast<int64_t>(pixels.size()), 4, 3, 1);
  EXPECT_TRUE(result.isObject()) << "48 bytes hold an RGB texture of side 4";
}

// A clan member's picture: the same display object as an avatar's, named by the record's serial;
// a member without a picture (or one whose buffer is short) makes nothing.
TEST_F(AvatarPictureTest, AClanMembersPictureBecomesADisplayObject) {
  struct Case {
    const char* why;
    int32_t side;
    int32_t components;
    size_t bytes;
    bool picture;
  };
  // The last case differs from the RGBA one by a single byte, 63 against 64, which pins the limit
  // exactly.
  const Case cases[] = {
      {"RGB", 4, 3, 4 * 4 * 3, true},
      {"RGBA", 4, 4, 4 * 4 * 4, true},
      {"no picture yet", 0, 0, 0, false},
      {"a buffer shorter than its texture", 4, 4, 4 * 4 * 4 - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The member is declared before its wrapper and so outlives it; the wrapper borrows the
    // record.
    kovo::online::ClanMember member;
    member.pictureSide = c.side;
    member.pictureComponents = c.components;
    // The content is the same byte throughout because this test checks only how the object is
    // made, not its pixels.
    member.picture.assign(c.bytes, 0x5A);
    flinta::ASValue wrapped;
    CreateNativeObject(&wrapped, player.get(), "Online.MA2", "ClanMember", kovo::online_bindings::ClanRecordLevels(&member), false);
    ASSERT_TRUE(wrapped.isObject());
    handler.calls.clear();
    flinta::ASValue first = CallValue(wrapped.toObject(), "GetImage", {});
    if (!c.picture) {
      EXPECT_TRUE(first.isUndefined());
      // With no picture there is no display object to cast or inspect, so the rest of the loop
      // body is skipped.
      continue;
    }
    flinta::ASValue second = CallValue(wrapped.toObject(), "GetImage", {});
    ASSERT_TRUE(first.isObject());
    EXPECT_NE(first.toObject(), second.toObject()) << "a new display object each call";
    ASSERT_TRUE(first.toObject()->is(flinta::kClassCharacter));
    flinta::CharacterDef* definition = static_cast<flinta::Character*>(first.toObject())->getDefinition();
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->is(ImageCharacterDef::kClassImageCharacterDef));
    const uint64_t serial = ObjectLiveness::SerialOf(static_cast<const kovo::online::ClanReleasable*>(&member));
    ASSERT_FALSE(handler.calls.empty());
    // Only the low 31 bits of the serial appear in the name: a serial of 0x80000005 would be
    // written as 5.
    const std::string named = " 4x4 " + std::to_string(serial & 0x7FFFFFFF);
    // The prefix is 13 characters long with its space. Only the start and the end of the call are
    // compared, so the part between them is left open.
    EXPECT_EQ(handler.calls[0].compare(0, 13, "createBitmap "), 0) << handler.calls[0];
    EXPECT_EQ(handler.calls[0].substr(handler.calls[0].size() - named.size()), named);
  }
  // A member object created without a record behind it must answer undefined too, as the empty
  // avatar does.
  flinta::smart_ptr<flinta::ASObject> empty = New("Online.MA2", "ClanMember");
  EXPECT_EQ(Call(empty.get(), "GetImage"), "undefined") << "wraps nothing";
}

}  // namespace
