#pragma once

// Geometry written by code at run time, in sections of their own material and primitive type.
// Static sections are uploaded once and drop their lists; dynamic ones keep them and are rebuilt
// or updated in part, from the lists or through pointers into the geometry's streams.
// Operations on a section that does not exist, or without a current section, refuse (false, -1,
// null) and change nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/renderable.h"
#include "engine/video/geometry.h"
#include "engine/video/material.h"
#include "engine/video/render_job.h"

namespace kovo::scene {

class ManualObject : public Renderable {
 public:
  // Attribute kinds and the streams they become.
  enum AttributeKind : uint8_t {
    kPositions = 0,
    kNormals = 1,
    kTangents0 = 2,  // up to kTangents0 + 3
    kColours = 6,
    kUv0 = 7,  // up to kUv0 + 3
    kLastKind = 10,
  };
  struct Value {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  };

  ManualObject();
  ~ManualObject() override;

  int32_t OnFrame() override { return 1; }
  void PrepareRender() override {}
  // Culled through the current scene manager (sphere, then box), then every section is drawn.
  void Render() override;

  // Appends a section with a copy of the material and makes it current; its index.
  int32_t AddSection(const video::Material& material, video::PrimitiveType primitive, bool dynamic);
  // The current section's lists become zeros: one list per kind, vertexCount long; indexCount indices.
  bool SetFormat(const std::vector<uint8_t>& kinds, uint32_t vertexCount, uint32_t indexCount);
  bool AddVertex(const math::Vec3& position);
  bool AddAttribute(uint8_t kind, const Value& value);
  bool AddAttribute(uint8_t kind, const math::Vec3& value) { return AddAttribute(kind, Value{value.x, value.y, value.z, 0.0f}); }
  bool AddIndex(uint16_t value);
  bool SetIndex(uint32_t position, uint16_t value);
  bool SetPosition(uint32_t vertex, const math::Vec3& position);
  // The index of the section that was current, or -1; none is current afterwards.
  int32_t EndSection();
  // Builds every section and sets the bounds from the positions (always holding the origin).
  void Build();
  void SetBounds(const math::Vec3& minimum, const math::Vec3& maximum);

  bool SetSectionMaterial(int32_t index, const video::Material& material);
  video::Material* GetSectionMaterial(int32_t index);
  // -1 for a section that does not exist.
  int64_t GetSectionVertexCount(int32_t index) const;
  int64_t GetSectionIndexCount(int32_t index) const;
  // How many vertices or indices the built geometry draws; false above what it was built with.
  bool SetSectionVertexCount(int32_t index, uint32_t count);
  bool SetSectionIndexCount(int32_t index, uint32_t count);
  size_t GetSectionCount() const { return m_sections.size(); }
  // The lists kept for the section (empty for a built static section).
  const std::vector<Value>* GetAttributeList(int32_t index, uint8_t kind) const;
  const std::vector<uint16_t>* GetIndexList(int32_t index) const;
  const video::GeometryPtr& GetSectionGeometry(int32_t index) const;

  // Makes a dynamic section current; with rebuild its lists are emptied and it is built anew at
  // EndUpdate. False for a missing or static section (the current section stays as it was).
  bool BeginUpdate(int32_t index, bool rebuild);
  // Pointers into the current section's built streams; a stream written this way is left alone
  // by the next partial update. Null without a current built section or stream.
  float* GetPositionsPointer(uint32_t* stride);
  void* GetAttributePointer(uint8_t kind, uint32_t* stride);
  uint16_t* GetIndicesPointer();
  // Rebuilds or updates the current section; its index, or -1 when none was current.
  int32_t EndUpdate();

  void SetWorldTransform(const math::Matrix4& transform) { m_transform = transform; }

 private:
  struct Section {
    video::Material material;
    video::PrimitiveType primitive = video::PrimitiveType::Triangles;
    bool dynamic = false;
    std::map<uint8_t, std::vector<Value>> attributes;
    std::vector<uint16_t> indices;
    bool indicesChanged = false;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t builtVertexCount = 0;  // what the geometry was made with
    uint32_t builtIndexCount = 0;
    video::GeometryPtr geometry;
    std::shared_ptr<video::RenderJob> job;
    bool rebuild = false;
    std::map<uint8_t, bool> writtenDirectly;
    std::map<uint8_t, int32_t> streams;  // kind -> stream index in the geometry
  };

  Section* Current();
  Section* Find(int32_t index);
  const Section* Find(int32_t index) const;
  bool BuildSection(Section& section, math::Vec3* boxMin, math::Vec3* boxMax);
  void UpdateSection(Section& section);
  void* StreamPointer(uint8_t kind, uint32_t* stride);

  std::vector<std::unique_ptr<Section>> m_sections;
  int32_t m_current = -1;
  math::Matrix4 m_transform;
};

}  // namespace kovo::scene
