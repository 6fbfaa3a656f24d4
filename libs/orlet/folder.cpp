/*
 * Reads a document's folder tree from a stream and answers lookups in it. Document::Read consumes
 * the header and hands over to the root folder; Folder::Read checks the announced counts and sizes
 * its arrays, and ReadChildren fills them from tagged records, recursing for subfolders. Entity
 * records are built by the Database but belong to the folder, which deletes them in Clear. Groups
 * and multilayers first hold only paths, and their Resolve turns these into entity pointers, so it
 * has to run once the entities can be found. A failed read returns false up through all levels and
 * leaves the part already read in place until Clear.
 */
#include "libs/orlet/folder.h"

#include "engine/core/memory.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/movie.h"
#include "libs/orlet/read_util.h"

namespace orlet {

namespace {

// The fewest bytes each kind of folder child takes, tag included.
constexpr uint64_t kMinFolderChildBytes = 1 + 2 + 6 * 2;
// The terms follow the order of reading: tag, class name, record size, with 2 bytes as the least a
// string takes, so 7 in all. Raising a minimum above what a record can really take would make
// valid folders fail the size check in Folder::Read.
constexpr uint64_t kMinEntityChildBytes = 1 + 2 + 4;
constexpr uint64_t kMinGroupChildBytes = 1 + 2 + 4;
constexpr uint64_t kMinMovieChildBytes = 1 + 2 + 4 + 4 + 4 + 1 + 4;
constexpr uint64_t kMinMultilayerChildBytes = 1 + 2 + 4 + 4;
constexpr uint64_t kMinPathBytes = 2;
constexpr uint64_t kValueBytes = 4;
// Folders with this many entities find them by name through a hash index.
constexpr size_t kIndexedEntityCount = 64;

Entity* ResolveEntity(Database& database, const Path& path) {
  return kovo::TypeCast<Entity>(database.FindEntityByPath(path));
}

// Leaves a nesting level of the database when the scope ends.
class NestingScope {
 public:
  // A level that was refused must not be given back, so the destructor leaves only when entering
  // succeeded.
  explicit NestingScope(Database& database) : database_(database), entered_(database.EnterNesting()) {}
  ~NestingScope() {
    if (entered_) database_.LeaveNesting();
  }
  bool Entered() const { return entered_; }

 private:
  Database& database_;
  bool entered_;
};

}  // namespace

Group::Group() : id_(Database::NewObjectId()) {}

bool Group::Read(kovo::stream::IStream& stream) {
  kovo::MemTagScope tag("Orlet_group");
  uint32_t count = 0;
  // The count is checked before paths_ is sized from it, so a damaged number does not decide the
  // allocation.
  if (!detail::ReadString(stream, name_) || !detail::ReadU32(stream, count) ||
      !detail::CountFits(stream, count, kMinPathBytes)) {
    return false;
  }
  paths_.assign(count, Path());
  for (Path& path : paths_) {
    if (!ReadPath(stream, path)) return false;
  }
  return true;
}

// Adds one member per path whatever the lookup returns, so members_[i] always belongs to
// paths_[i]. Clearing first allows a repeated call.
void Group::Resolve(Database& database) {
  members_.clear();
  members_.reserve(paths_.size());
  for (const Path& path : paths_) members_.push_back(ResolveEntity(database, path));
}

Multilayer::Multilayer() : id_(Database::NewObjectId()) {}

// The record holds the layer paths, then the entry paths, then one value per pair, layer by layer.
// With 2 layers and 3 entries there are 6 values, and the fourth belongs to layer 1, entry 0.
bool Multilayer::Read(kovo::stream::IStream& stream) {
  kovo::MemTagScope tag("Orlet_multilayer");
  uint32_t layerCount = 0;
  if (!detail::ReadString(stream, name_) || !detail::ReadU32(stream, layerCount) ||
      !detail::CountFits(stream, layerCount, kMinPathBytes)) {
    return false;
  }
  layers_.clear();
  layers_.resize(layerCount);
  for (Layer& layer : layers_) {
    if (!ReadPath(stream, layer.path)) return false;
  }
  uint32_t entryCount = 0;
  if (!detail::ReadU32(stream, entryCount) || !detail::CountFits(stream, entryCount, kMinPathBytes)) return false;
  entryPaths_.assign(entryCount, Path());
  for (Path& path : entryPaths_) {
    if (!ReadPath(stream, path)) return false;
  }
  // Multiplied in 64 bits, since 65536 layers by 65536 entries would wrap to 0 in 32 bits and pass
  // the check.
  if (!detail::CountFits(stream, uint64_t{layerCount} * entryCount, kValueBytes)) return false;
  for (Layer& layer : layers_) {
    layer.values.resize(entryCount);
    for (uint32_t& value : layer.values) {
      if (!detail::ReadU32(stream, value)) return false;
    }
  }
  return true;
}

void Multilayer::Resolve(Database& database) {
  for (Layer& layer : layers_) layer.entity = ResolveEntity(database, layer.path);
  entries_.clear();
  entries_.reserve(entryPaths_.size());
  for (const Path& path : entryPaths_) entries_.push_back(ResolveEntity(database, path));
}

// Out of range gives 0, which a caller cannot tell from a stored 0.
uint32_t Multilayer::GetValue(uint32_t layer, uint32_t entry) const {
  if (layer >= layers_.size() || entry >= layers_[layer].values.size()) return 0;
  return layers_[layer].values[entry];
}

// Gives the first layer whose entity has the id, or -1. Layers without an entity are passed over,
// so nothing is found before Resolve has run.
int32_t Multilayer::FindLayerById(int32_t id) const {
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].entity != nullptr && layers_[i].entity->GetId() == id) return static_cast<int32_t>(i);
  }
  return -1;
}

Folder::Folder() : id_(Database::NewObjectId()) {}

Folder::~Folder() { Clear(); }

Movie* Folder::GetMovie(uint32_t index) const { return index < movieCount_ ? &movies_[index] : nullptr; }

bool Folder::Read(kovo::stream::IStream& stream, Database& database) {
  kovo::MemTagScope tag("Orlet_folder");
  // Held until the whole subtree is read, because ReadChildren calls Read again for each
  // subfolder; that bounds the depth of the recursion.
  NestingScope nesting(database);
  if (!nesting.Entered()) {
    database.NoteReadError("folders or entities nest deeper than %u levels", Database::kMaxNesting);
    return false;
  }
  // A second read into the same folder starts by freeing what the first one left.
  Clear();
  // In stream order: folders, entities, groups, movies, multilayers. The sixth is read as well, so
  // that the children start at the right byte.
  uint16_t counts[6] = {};
  if (!detail::ReadString(stream, name_)) return false;
  for (uint16_t& count : counts) {
    if (!detail::ReadU16(stream, count)) return false;
  }
  // Checked before any array is allocated. Two folders and three entities need at least 2 * 15 + 3
  // * 7 = 51 bytes.
  const uint64_t minBytes = counts[0] * kMinFolderChildBytes + counts[1] * kMinEntityChildBytes +
                            counts[2] * kMinGroupChildBytes + counts[3] * kMinMovieChildBytes +
                            counts[4] * kMinMultilayerChildBytes;
  if (minBytes > detail::BytesLeft(stream)) {
    database.NoteReadError("folder '%s' announces more children than the bytes left", name_.c_str());
    return false;
  }
  folderCount_ = counts[0];
  groupCount_ = counts[2];
  movieCount_ = counts[3];
  multilayerCount_ = counts[4];
  folders_.reset(folderCount_ > 0 ? new Folder[folderCount_] : nullptr);
  groups_.reset(groupCount_ > 0 ? new Group[groupCount_] : nullptr);
  movies_.reset(movieCount_ > 0 ? new Movie[movieCount_] : nullptr);
  multilayers_.reset(multilayerCount_ > 0 ? new Multilayer[multilayerCount_] : nullptr);
  entities_.reserve(counts[1]);
  return ReadChildren(stream, database, counts[1]);
}

// The children may come in any order of kinds; a cursor per kind picks the next free array
// element. An unknown tag uses up a turn too, so an array can end with elements that were never
// read.
bool Folder::ReadChildren(kovo::stream::IStream& stream, Database& database, uint32_t entityCount) {
  const uint32_t total = folderCount_ + entityCount + groupCount_ + movieCount_ + multilayerCount_;
  uint32_t folders = 0, entities = 0, groups = 0, movies = 0, multilayers = 0;
  for (uint32_t child = 0; child < total; ++child) {
    uint8_t tag = 0;
    if (!detail::ReadU8(stream, tag)) return false;
    bool ok = false;
    bool fits = true;
    switch (tag) {
      case kTagFolder:
        fits = folders < folderCount_;
        // fits comes first, so the cursor never indexes past the array.
        ok = fits && folders_[folders++].Read(stream, database);
        break;
      case kTagEntity: {
        fits = entities < entityCount;
        if (!fits) break;
        ++entities;
        kovo::String className;
        uint32_t size = 0;
        DataEntity* entity = nullptr;
        ok = detail::ReadString(stream, className) && detail::ReadU32(stream, size) &&
             database.ReadEntityRecord(stream, className, size, entity);
        // Stored even when the record failed: the folder then owns the entity and Clear can delete
        // it.
        if (entity != nullptr) entities_.push_back(entity);
        break;
      }
      case kTagGroup:
        fits = groups < groupCount_;
        ok = fits && groups_[groups++].Read(stream);
        if (fits && !ok) database.NoteReadError("a damaged group in folder '%s'", name_.c_str());
        break;
      case kTagMovie:
        fits = movies < movieCount_;
        ok = fits && movies_[movies++].Read(stream, database);
        break;
      case kTagMultilayer:
        fits = multilayers < multilayerCount_;
        ok = fits && multilayers_[multilayers++].Read(stream);
        if (fits && !ok) database.NoteReadError("a damaged multilayer in folder '%s'", name_.c_str());
        break;
      default:
        // A kind of child this reader does not know is its tag byte alone; it still counts.
        ok = true;
        break;
    }
    if (!fits) {
      database.NoteReadError("folder '%s' holds more '%c' children than it announces", name_.c_str(), tag);
      return false;
    }
    if (!ok) return false;
  }
  entities_.shrink_to_fit();
  return true;
}

void Folder::Clear() {
  for (uint32_t i = 0; i < folderCount_; ++i) folders_[i].Clear();
  folders_.reset();
  folderCount_ = 0;
  for (DataEntity* entity : entities_) {
    // Called while the object is still complete, so a derived override runs; from the base
    // destructor it would not.
    entity->ClearParams();
    delete entity;
  }
  entities_.clear();
  // The index points to the entities just deleted and must go with them.
  entityIndex_.reset();
  movies_.reset();
  movieCount_ = 0;
  groups_.reset();
  groupCount_ = 0;
  multilayers_.reset();
  multilayerCount_ = 0;
}

Folder* Folder::FindFolder(const kovo::String& name) const {
  for (uint32_t i = 0; i < folderCount_; ++i) {
    if (folders_[i].GetName() == name) return &folders_[i];
  }
  return nullptr;
}

// Looks only at this folder's own entities. Both ways give the first of several equal names: the
// scan by its order, the index because emplace keeps an existing key.
DataEntity* Folder::FindEntity(const kovo::String& name) const {
  if (entities_.size() < kIndexedEntityCount) {
    for (DataEntity* entity : entities_) {
      if (entity->GetName() == name) return entity;
    }
    return nullptr;
  }
  // Built on the first lookup that needs it, even though the method is const. It holds the names
  // as they are at that moment.
  if (entityIndex_ == nullptr) {
    entityIndex_ = std::make_unique<std::unordered_map<kovo::String, DataEntity*>>();
    entityIndex_->reserve(entities_.size());
    for (DataEntity* entity : entities_) entityIndex_->emplace(entity->GetName(), entity);  // the first stays
  }
  const auto found = entityIndex_->find(name);
  return found != entityIndex_->end() ? found->second : nullptr;
}

Movie* Folder::FindMovie(const kovo::String& name) const {
  for (uint32_t i = 0; i < movieCount_; ++i) {
    if (movies_[i].GetName() == name) return &movies_[i];
  }
  return nullptr;
}

Document::~Document() = default;

// The fields before the folder are consumed in a fixed order, as the folder record begins right
// after the flag byte. Reasons for a failure further down are noted where they arise.
bool Document::Read(kovo::stream::IStream& stream, Database& database) {
  uint32_t header = 0;
  uint8_t flag = 0;
  if (!detail::ReadU32(stream, header) || !detail::ReadString(stream, name_) || !detail::ReadU8(stream, flag)) {
    database.NoteReadError("the document header is cut short");
    return false;
  }
  return folder_.Read(stream, database);
}

}  // namespace orlet
