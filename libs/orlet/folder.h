#pragma once

// The tree of a level or of one library: a Document holds a top Folder; folders hold sub-folders,
// entities, groups (named lists of entities given by paths), movies and multilayers (tables of
// values with one row per layer entity and one column per entry entity). A folder's arrays are
// sized once when it is read and never move, so pointers into them stay valid until Clear.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "libs/orlet/path.h"

namespace kovo::stream {
class IStream;
}

namespace orlet {

class Database;
class DataEntity;
class Entity;
class Folder;
class Group;
class Movie;
class Multilayer;

class Group {
 public:
  Group();
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  // Name, member count and member paths; false when cut short or the count cannot fit.
  bool Read(kovo::stream::IStream& stream);
  // Sets the members to the entity of each member path (null where a path finds no Entity).
  void Resolve(Database& database);

  const kovo::String& GetName() const { return name_; }
  int32_t GetId() const { return id_; }
  uint32_t GetPathCount() const { return static_cast<uint32_t>(paths_.size()); }
  uint32_t GetEntityCount() const { return static_cast<uint32_t>(members_.size()); }
  // The member at index; null past the end or where its path found nothing.
  Entity* GetEntity(uint32_t index) const { return index < members_.size() ? members_[index] : nullptr; }
  Group* AsGroup() { return this; }

 private:
  kovo::String name_;
  int32_t id_;
  std::vector<Path> paths_;
  std::vector<Entity*> members_;
};

class Multilayer {
 public:
  struct Layer {
    Path path;
    Entity* entity = nullptr;
    std::vector<uint32_t> values;  // one per entry
  };

  Multilayer();
  Multilayer(const Multilayer&) = delete;
  Multilayer& operator=(const Multilayer&) = delete;

  // Name, layer paths, entry paths, then the values layer by layer; false when cut short or the
  // counts cannot fit in the bytes left.
  bool Read(kovo::stream::IStream& stream);
  // Sets the layer and entry entities from their paths.
  void Resolve(Database& database);

  const kovo::String& GetName() const { return name_; }
  int32_t GetId() const { return id_; }
  uint32_t GetLayerCount() const { return static_cast<uint32_t>(layers_.size()); }
  // The entity of the layer at index (null past the end or unresolved).
  Entity* GetLayer(uint32_t index) const { return index < layers_.size() ? layers_[index].entity : nullptr; }
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  Entity* GetEntry(uint32_t index) const { return index < entries_.size() ? entries_[index] : nullptr; }
  // The value of layer, entry; 0 when either index is out of range.
  uint32_t GetValue(uint32_t layer, uint32_t entry) const;
  bool GetLayerValue(uint32_t layer, uint32_t entry) const { return GetValue(layer, entry) != 0; }
  // The index of the first layer whose entity has that id, or -1.
  int32_t FindLayerById(int32_t id) const;
  Multilayer* AsMultilayer() { return this; }

 private:
  kovo::String name_;
  int32_t id_;
  std::vector<Layer> layers_;
  std::vector<Path> entryPaths_;
  std::vector<Entity*> entries_;
};

class Folder {
 public:
  // Child tags of a folder record.
  static constexpr uint8_t kTagFolder = 'f';
  static constexpr uint8_t kTagEntity = 'e';
  static constexpr uint8_t kTagGroup = 'g';
  static constexpr uint8_t kTagMovie = 'm';
  static constexpr uint8_t kTagMultilayer = 'u';

  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Reads a folder record and all its children into an empty folder. False, with the reason
  // noted on the database, when the record is cut short, a child has an unknown tag, the
  // children of one kind outnumber their count, or folders nest too deep.
  bool Read(kovo::stream::IStream& stream, Database& database);
  // Deletes everything below: sub-folders, entities (their parameters first), movies, groups and
  // multilayers.
  void Clear();

  const kovo::String& GetName() const { return name_; }
  int32_t GetId() const { return id_; }
  // Index accessors answer null past the end.
  uint32_t GetFolderCount() const { return folderCount_; }
  Folder* GetFolder(uint32_t index) const { return index < folderCount_ ? &folders_[index] : nullptr; }
  uint32_t GetEntityCount() const { return static_cast<uint32_t>(entities_.size()); }
  DataEntity* GetEntity(uint32_t index) const { return index < entities_.size() ? entities_[index] : nullptr; }
  uint32_t GetGroupCount() const { return groupCount_; }
  Group* GetGroup(uint32_t index) const { return index < groupCount_ ? &groups_[index] : nullptr; }
  uint32_t GetMovieCount() const { return movieCount_; }
  Movie* GetMovie(uint32_t index) const;
  uint32_t GetMultilayerCount() const { return multilayerCount_; }
  Multilayer* GetMultilayer(uint32_t index) const {
    return index < multilayerCount_ ? &multilayers_[index] : nullptr;
  }

  // First child of that name in array order (ASCII case ignored); the empty name finds the first
  // unnamed child.
  Folder* FindFolder(const kovo::String& name) const;
  DataEntity* FindEntity(const kovo::String& name) const;
  Movie* FindMovie(const kovo::String& name) const;

  void Init() {}
  void Start() {}
  Folder* AsFolder() { return this; }

 private:
  bool ReadChildren(kovo::stream::IStream& stream, Database& database, uint32_t entityCount);

  kovo::String name_;
  int32_t id_;
  std::unique_ptr<Folder[]> folders_;
  uint32_t folderCount_ = 0;
  std::unique_ptr<Group[]> groups_;
  uint32_t groupCount_ = 0;
  std::vector<DataEntity*> entities_;  // owned
  // Name to first entity of that name, built by the first FindEntity of a large folder.
  mutable std::unique_ptr<std::unordered_map<kovo::String, DataEntity*>> entityIndex_;
  std::unique_ptr<Movie[]> movies_;
  uint32_t movieCount_ = 0;
  std::unique_ptr<Multilayer[]> multilayers_;
  uint32_t multilayerCount_ = 0;
};

// One level or library: a name that rooted paths use, the library flag and the top folder.
class Document {
 public:
  explicit Document(bool library) : library_(library) {}
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Header word, name, flag byte and the top folder record.
  bool Read(kovo::stream::IStream& stream, Database& database);
  void Clear() { folder_.Clear(); }

  const kovo::String& GetName() const { return name_; }
  bool IsLibrary() const { return library_; }
  Folder& GetFolder() { return folder_; }
  const Folder& GetFolder() const { return folder_; }

 private:
  kovo::String name_;
  bool library_;
  Folder folder_;
};

}  // namespace orlet
