/*
 * Loads levels and libraries from streams, owns the resulting documents and keeps registries that
 * find their entities, folders, groups, movies and multilayers by id or name. Each load goes
 * through Load, which unloads what the new data replaces, reads the documents and registers their
 * folder trees; unloading walks the same trees to unregister the objects before the documents are
 * cleared. Entity records are built by the current factory in ReadEntityRecord, using the record
 * classes read from library files, so libraries have to be loaded before a level that uses their
 * classes. InitStep and StartStep then work through the registered entities in time slices, and
 * Update advances the movies.
 */
#include "libs/orlet/database.h"

#include <cstdarg>
#include <cstdio>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/sub_stream.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/movie.h"
#include "libs/orlet/path.h"
#include "libs/orlet/read_util.h"
#include "libs/orlet/record_class.h"

namespace orlet {

namespace {

// The database constructed last; each constructor overwrites it.
Database* g_instance = nullptr;
// Ids of objects made while no database exists (tests of lone records).
uint32_t g_idsWithoutDatabase = 0;

constexpr uint32_t kRegisterAll = Registry<DataEntity>::kById | Registry<DataEntity>::kByName;
// For entities held in parameters: they can be found by id, but do not take part in look-ups by
// name.
constexpr uint32_t kRegisterById = Registry<DataEntity>::kById;

// The fewest bytes of the records of a library file.
constexpr uint64_t kMinTypeBytes = 2 + 2 + 1 + 2;
constexpr uint64_t kMinClassBytes = 2 + 1 + 4;
// The sums are 7 bytes for a type, 7 for a class and 21 for a document. CountFits compares a count
// from the file with the bytes left, so 10 documents need at least 210 bytes.
constexpr uint64_t kMinDocumentBytes = 4 + 2 + 1 + 2 + 6 * 2;

int64_t MonotonicMs() { return static_cast<int64_t>(kovo::GetLogicTickMs()); }

}  // namespace

class Database::DefaultFactory : public EntityFactory {
 public:
  // The new entity belongs to the caller; ReadEntityRecord deletes it when its record cannot be
  // loaded.
  DataEntity* Create(const RecordClass* recordClass) override { return new DataEntity(recordClass); }
};

Database::Database()
    : defaultFactory_(std::make_unique<DefaultFactory>()),
      timeSource_(MonotonicMs),
      editorLink_(std::make_unique<EditorLink>()) {
  // From here on factory_ is never null, which ReadEntityRecord relies on when it calls Create.
  factory_ = defaultFactory_.get();
  g_instance = this;
}

Database::~Database() {
  editorLink_->Stop();
  UnloadLevel();
  Clear();
  // Cleared only if it still names this database, so destroying an older one does not unset a
  // newer one.
  if (g_instance == this) g_instance = nullptr;
}

Database* Database::GetInstance() { return g_instance; }

// The counter is raised before use, so without a database the first id is 1. The two counters run
// separately: an id given out before the database existed can come up again from it.
int32_t Database::NewObjectId() {
  uint32_t& counter = g_instance != nullptr ? g_instance->nextObjectId_ : g_idsWithoutDatabase;
  return static_cast<int32_t>(++counter);
}

void Database::NoteReadError(const char* format, ...) {
  // The first note wins. The innermost reader fails first and knows the exact cause, so the
  // broader messages of its callers must not replace it. Hence readError_ has to be emptied before
  // each new read.
  if (!readError_.empty()) return;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  readError_ = text;
}

// A refused call does not count, so LeaveNesting belongs only after a call that returned true.
bool Database::EnterNesting() {
  if (nesting_ >= kMaxNesting) return false;
  ++nesting_;
  return true;
}

// Null selects the default factory. The pointer is only borrowed, so a caller's factory has to
// live as long as it is in use here.
void Database::UseFactory(EntityFactory* factory) { factory_ = factory != nullptr ? factory : defaultFactory_.get(); }

// True with a null entity means that the record was skipped, because its class is unknown or the
// factory made nothing. False means damaged data, and nothing is left for the caller to free.
bool Database::ReadEntityRecord(kovo::stream::IStream& stream, const kovo::String& className, uint32_t size,
                                DataEntity*& entity) {
  entity = nullptr;
  // The size comes from the file; checking it first keeps start + size within the data for the
  // window and for the seek below.
  if (size > detail::BytesLeft(stream)) {
    NoteReadError("an entity record of %u bytes runs past its data", size);
    return false;
  }
  const uint32_t start = stream.Tell();
  const RecordClass* recordClass = FindRecordClass(className);
  DataEntity* created = recordClass != nullptr ? factory_->Create(recordClass) : nullptr;
  if (created != nullptr) {
    // Entities can hold further entities in their parameters, so the depth is limited before the
    // record is loaded.
    if (!EnterNesting()) {
      NoteReadError("folders or entities nest deeper than %u levels", kMaxNesting);
      delete created;
      return false;
    }
    // The record reads through a window of its announced size, so it cannot run into the next.
    kovo::stream::SubStream window;
    window.Set(&stream, start, size);
    window.Open();
    const bool loaded = created->Load(window, *this);
    window.Close();
    // The level is given back before the result is looked at, so a failed record leaves the count
    // balanced too.
    LeaveNesting();
    if (!loaded) {
      // Noted before the delete, because the message uses the entity's own name.
      NoteReadError("the record of entity '%s' (class %s) is damaged", created->GetName().c_str(), className.c_str());
      created->ClearParams();
      delete created;
      return false;
    }
  }
  // Moves to the end of the record however much of it was read, also for a skipped one: a record
  // of 40 bytes at 100 leaves the stream at 140.
  stream.Seek(start + size);
  entity = created;
  return true;
}

bool Database::LoadLevel(kovo::stream::IStream* stream, EntityFactory* factory, const char* label) {
  return Load(stream, factory, label, LoadKind::kLevel);
}

bool Database::LoadLibraries(kovo::stream::IStream* stream, EntityFactory* factory, const char* label) {
  return Load(stream, factory, label, LoadKind::kLibraries);
}

// Unloads nothing first, so ReadLibraryFile merges the file into the types, classes and libraries
// already there.
bool Database::AddLibraries(kovo::stream::IStream* stream, EntityFactory* factory, const char* label) {
  return Load(stream, factory, label, LoadKind::kAddLibraries);
}

namespace {

// Owns the opened stream and deletes it whether or not the load worked; the name also serves as
// the label in log messages.
template <class LoadFn>
bool LoadNamedFile(const kovo::String& name, LoadFn load) {
  kovo::stream::IStream* stream = kovo::stream::StreamMgr::GetInstance().Open(name);
  if (stream == nullptr) {
    kovo::log::Print("entity database: %s not found", name.c_str());
    return false;
  }
  const bool ok = load(stream, name.c_str());
  delete stream;
  return ok;
}

}  // namespace

bool Database::LoadLevelFile(const kovo::String& name, EntityFactory* factory) {
  return LoadNamedFile(name, [&](kovo::stream::IStream* s, const char* label) { return LoadLevel(s, factory, label); });
}

bool Database::LoadLibrariesFile(const kovo::String& name, EntityFactory* factory) {
  return LoadNamedFile(name,
                       [&](kovo::stream::IStream* s, const char* label) { return LoadLibraries(s, factory, label); });
}

bool Database::AddLibrariesFile(const kovo::String& name, EntityFactory* factory) {
  return LoadNamedFile(name,
                       [&](kovo::stream::IStream* s, const char* label) { return AddLibraries(s, factory, label); });
}

bool Database::Load(kovo::stream::IStream* stream, EntityFactory* factory, const char* label, LoadKind kind) {
  const char* name = label != nullptr ? label : "(stream)";
  if (stream == nullptr) {
    kovo::log::Print("entity database: cannot load %s: no stream", name);
    return false;
  }
  // The null check above leaves the loaded data untouched, but from here on the old data is gone
  // even if opening or reading fails. Only kAddLibraries keeps everything.
  if (kind == LoadKind::kLevel) UnloadLevel();
  if (kind == LoadKind::kLibraries) UnloadLibraries();
  stream->Open();
  if (!stream->IsOpen()) {
    kovo::log::Print("entity database: cannot open %s", name);
    return false;
  }
  readError_.clear();
  nesting_ = 0;
  // Has to follow the unloading, which may put the default factory back.
  UseFactory(factory);

  bool ok = false;
  if (kind == LoadKind::kLevel) {
    // Read into a local document that becomes level_ only on success, so a damaged level is never
    // registered.
    auto level = std::make_unique<Document>(false);
    ok = level->Read(*stream, *this);
    if (ok) {
      level_ = std::move(level);
      RegisterFolderTree(*level_, level_->GetFolder());
    }
  } else {
    ok = ReadLibraryFile(*stream);
  }
  stream->Close();
  if (!ok) {
    kovo::log::Print("entity database: cannot load %s: %s", name,
                     readError_.empty() ? "the data ends early" : readError_.c_str());
    // With nothing loaded, no reason remains to keep the caller's factory, so the borrowed pointer
    // is dropped.
    if (level_ == nullptr && libraries_.empty()) UseFactory(nullptr);
  }
  return ok;
}

// The order of the file is fixed: types, classes, then documents. Classes refer to types by their
// index in this file, and the entity records in documents find their classes by name.
bool Database::ReadLibraryFile(kovo::stream::IStream& stream) {
  // Decided before anything is added. When merging, a type or class whose name is already known
  // keeps the database's definition.
  const bool merge = !types_.empty() || !classes_.empty() || !libraries_.empty();
  const uint32_t typesBefore = GetParamTypeCount();
  const uint32_t classesBefore = GetRecordClassCount();
  const size_t librariesBefore = libraries_.size();
  // Undoes only what this file added, going by the counts taken above, so libraries loaded earlier
  // stay. It returns false so that each failing step can return it directly.
  auto fail = [&](const char* what) {
    NoteReadError("%s", what);
    for (size_t i = librariesBefore; i < libraries_.size(); ++i) {
      UnregisterDocument(*libraries_[i]);
      libraries_[i]->Clear();
    }
    libraries_.resize(librariesBefore);
    RemoveTypesAndClassesFrom(typesBefore, classesBefore);
    return false;
  };

  uint32_t header = 0;
  uint16_t typeCount = 0;
  if (!detail::ReadU32(stream, header) || !detail::ReadU16(stream, typeCount)) return fail("the header ends early");
  // Checked before the reserve below, so a damaged count does not lead to a needless allocation.
  if (!detail::CountFits(stream, typeCount, kMinTypeBytes)) return fail("more parameter types than the bytes left");
  // The database's type for each type index of this file.
  std::vector<const ParamType*> typesOfFile;
  typesOfFile.reserve(typeCount);
  for (uint32_t i = 0; i < typeCount; ++i) {
    auto type = std::make_unique<ParamType>();
    if (!type->Read(stream)) return fail("a parameter type is cut short");
    const auto known = typeIndex_.find(type->GetName());
    // A known type still takes its place in typesOfFile, since the file's indices count it. With
    // 10 types loaded, a file listing a known type of index 3 and then a new one gives the list
    // types_[3], types_[10].
    if (merge && known != typeIndex_.end()) {
      typesOfFile.push_back(types_[known->second].get());
      continue;
    }
    // The count before the push_back is the index the type is about to get.
    typeIndex_[type->GetName()] = GetParamTypeCount();
    // The plain pointer stays valid when types_ grows, because the vector moves only the
    // unique_ptrs and not the types.
    typesOfFile.push_back(type.get());
    types_.push_back(std::move(type));
  }

  uint16_t classCount = 0;
  if (!detail::ReadU16(stream, classCount)) return fail("the class count is cut short");
  if (!detail::CountFits(stream, classCount, kMinClassBytes)) return fail("more record classes than the bytes left");
  for (uint32_t i = 0; i < classCount; ++i) {
    auto recordClass = std::make_unique<RecordClass>();
    // Read in full even if the class is then dropped as known, because the stream has to get past
    // it.
    if (!recordClass->Read(stream, typesOfFile)) return fail("a record class is cut short");
    if (merge && classIndex_.count(recordClass->GetName()) != 0) continue;
    classIndex_[recordClass->GetName()] = GetRecordClassCount();
    classes_.push_back(std::move(recordClass));
  }

  uint16_t documentCount = 0;
  if (!detail::ReadU16(stream, documentCount)) return fail("the document count is cut short");
  if (!detail::CountFits(stream, documentCount, kMinDocumentBytes)) return fail("more documents than the bytes left");
  for (uint32_t i = 0; i < documentCount; ++i) {
    auto document = std::make_unique<Document>(true);
    if (!document->Read(stream, *this)) return fail("a library document is damaged");
    // Added to libraries_ before it is registered, so that a failure in a later document finds it
    // there and unregisters it.
    libraries_.push_back(std::move(document));
    RegisterFolderTree(*libraries_.back(), libraries_.back()->GetFolder());
  }
  return true;
}

void Database::RemoveTypesAndClassesFrom(uint32_t typeCount, uint32_t classCount) {
  for (size_t i = classCount; i < classes_.size(); ++i) {
    const auto entry = classIndex_.find(classes_[i]->GetName());
    // The name is removed only if it still points at this slot; a later entry of the same name may
    // have taken it over. This has to happen before the resize, while the objects that hold the
    // names exist.
    if (entry != classIndex_.end() && entry->second == i) classIndex_.erase(entry);
  }
  // The minimum keeps resize from growing the vector with null entries.
  classes_.resize(std::min<size_t>(classCount, classes_.size()));
  for (size_t i = typeCount; i < types_.size(); ++i) {
    const auto entry = typeIndex_.find(types_[i]->GetName());
    if (entry != typeIndex_.end() && entry->second == i) typeIndex_.erase(entry);
  }
  types_.resize(std::min<size_t>(typeCount, types_.size()));
}

// Registers everything below the folder, but not the folder itself, so a document's root folder is
// not in the registry.
void Database::RegisterFolderTree(Document& document, Folder& folder) {
  for (uint32_t i = 0; i < folder.GetFolderCount(); ++i) {
    Folder* child = folder.GetFolder(i);
    folders_.Register(child, kRegisterAll);
    RegisterFolderTree(document, *child);
  }
  for (uint32_t i = 0; i < folder.GetEntityCount(); ++i) {
    DataEntity* entity = folder.GetEntity(i);
    // The entity keeps the document's address, which holds because documents live behind
    // unique_ptrs and do not move with libraries_.
    entity->SetDocument(&document);
    entities_.Register(entity, kRegisterAll);
    RegisterEntityRefs(&document, *entity);
  }
  for (uint32_t i = 0; i < folder.GetGroupCount(); ++i) groups_.Register(folder.GetGroup(i), kRegisterAll);
  for (uint32_t i = 0; i < folder.GetMovieCount(); ++i) movies_.Register(folder.GetMovie(i), kRegisterAll);
  for (uint32_t i = 0; i < folder.GetMultilayerCount(); ++i) {
    multilayers_.Register(folder.GetMultilayer(i), kRegisterAll);
  }
}

void Database::RegisterEntityRefs(const Document* document, DataEntity& entity) {
  for (uint32_t i = 0; i < entity.GetParamCount(); ++i) RegisterParamRefs(document, *entity.GetParamAt(i));
}

// Only parameters that hold entities matter here. Together with RegisterEntityRefs it descends
// through entities held by held entities.
void Database::RegisterParamRefs(const Document* document, const Param& param) {
  if (param.GetKind() != ParamType::kEntity) return;
  for (uint32_t element = 0; element < param.GetCount(); ++element) {
    DataEntity* held = param.GetEntity(element);
    if (held == nullptr) continue;
    held->SetDocument(document);
    // Every held entity learns its document, but only those with the flag enter the registry.
    if (held->HasFlag(DataEntity::FlagRegistered)) entities_.Register(held, kRegisterById);
    RegisterEntityRefs(document, *held);
  }
}

// The counterpart of RegisterFolderTree: a kind of object registered there has to be collected
// here too, or its entry would outlive the document.
void Database::CollectFolderTree(Folder& folder, TreeObjects& objects) {
  for (uint32_t i = 0; i < folder.GetFolderCount(); ++i) {
    objects.folders.push_back(folder.GetFolder(i));
    CollectFolderTree(*folder.GetFolder(i), objects);
  }
  for (uint32_t i = 0; i < folder.GetEntityCount(); ++i) {
    objects.entities.push_back(folder.GetEntity(i));
    CollectEntityRefs(*folder.GetEntity(i), objects);
  }
  for (uint32_t i = 0; i < folder.GetGroupCount(); ++i) objects.groups.push_back(folder.GetGroup(i));
  for (uint32_t i = 0; i < folder.GetMovieCount(); ++i) objects.movies.push_back(folder.GetMovie(i));
  for (uint32_t i = 0; i < folder.GetMultilayerCount(); ++i) objects.multilayers.push_back(folder.GetMultilayer(i));
}

void Database::CollectEntityRefs(DataEntity& entity, TreeObjects& objects) {
  for (uint32_t i = 0; i < entity.GetParamCount(); ++i) CollectParamRefs(*entity.GetParamAt(i), objects);
}

void Database::CollectParamRefs(const Param& param, TreeObjects& objects) {
  // Every held entity is collected, registered or not: unregistering an absent one does nothing,
  // and its flag may have changed since it was registered.
  if (param.GetKind() != ParamType::kEntity) return;
  for (uint32_t element = 0; element < param.GetCount(); ++element) {
    if (DataEntity* held = param.GetEntity(element)) {
      objects.entities.push_back(held);
      CollectEntityRefs(*held, objects);
    }
  }
}

// Reads the new value into a separate parameter with the same definition, so damaged data leaves
// the old value, its registrations and the movies as they were.
bool Database::ReplaceParam(DataEntity& entity, Param& param, kovo::stream::IStream& stream) {
  Param fresh;
  fresh.Bind(param.GetDef());
  readError_.clear();
  if (!fresh.Read(stream, *this)) {
    kovo::log::Print("entity database: the new value of %s.%s is damaged: %s", entity.GetName().c_str(),
                     param.GetDef() != nullptr ? param.GetDef()->name.c_str() : "",
                     readError_.empty() ? "the data ends early" : readError_.c_str());
    readError_.clear();
    return false;
  }
  TreeObjects replaced;
  // Has to run before the swap, while param still holds the old entities.
  CollectParamRefs(param, replaced);
  entities_.Unregister(replaced.entities);
  if (!replaced.entities.empty()) {
    // Movies are told to forget the old entities before these are freed at the end of this method.
    for (uint32_t i = 0; i < movies_.GetCount(); ++i) movies_.GetAt(i)->ForgetEntities(replaced.entities);
  }
  param.Swap(fresh);
  // After the swap param holds the new entities, which are registered under the same document as
  // the owner.
  RegisterParamRefs(entity.GetDocument(), param);
  return true;  // fresh now holds the old value and frees it
}

bool Database::StartEditorLink(uint32_t port, const char* bindAddress) { return editorLink_->Start(port, bindAddress); }

void Database::StopEditorLink() { editorLink_->Stop(); }

// Needs the folder tree intact, so callers clear the document only afterwards. It frees nothing
// itself.
void Database::UnregisterDocument(Document& document) {
  TreeObjects objects;
  CollectFolderTree(document.GetFolder(), objects);
  entities_.Unregister(objects.entities);
  folders_.Unregister(objects.folders);
  groups_.Unregister(objects.groups);
  movies_.Unregister(objects.movies);
  multilayers_.Unregister(objects.multilayers);
}

void Database::UnloadLevel() {
  if (level_ != nullptr) {
    UnregisterDocument(*level_);
    level_->Clear();
    level_.reset();
  }
  // The factory stays in use while libraries remain and goes back to the default with the last of
  // them.
  if (libraries_.empty()) UseFactory(nullptr);
}

void Database::UnloadLibraries() {
  // The level goes first, because its entities were created from record classes that are freed
  // below.
  UnloadLevel();
  for (const auto& library : libraries_) {
    UnregisterDocument(*library);
    library->Clear();
  }
  libraries_.clear();
  classes_.clear();
  types_.clear();
  classIndex_.clear();
  typeIndex_.clear();
  UseFactory(nullptr);
}

// Empties the registries as a whole instead of unregistering document by document. The id counter
// is left alone, so later objects do not get earlier ids again.
void Database::Clear() {
  if (level_ != nullptr) level_->Clear();
  level_.reset();
  for (const auto& library : libraries_) library->Clear();
  libraries_.clear();
  entities_.Clear();
  folders_.Clear();
  groups_.Clear();
  movies_.Clear();
  multilayers_.Clear();
  classes_.clear();
  types_.clear();
  classIndex_.clear();
  typeIndex_.clear();
  UseFactory(nullptr);
}

// Does one slice of a pass and returns true once all entities are done; the caller keeps the
// cursor between calls and starts at 0. With 5 entities of 1 ms each and a budget of 2 ms, the
// calls end at cursor 2, 4 and 5, and the third returns true.
bool Database::RunPass(uint32_t& cursor, uint32_t budgetMs, bool init) {
  // Runs ahead of the first entity only, since the cursor is at least 1 after any entity has been
  // handled.
  if (cursor == 0) {
    if (init) {
      for (const auto& entry : groups_.GetEntries()) entry.object->Resolve(*this);
      for (const auto& entry : multilayers_.GetEntries()) entry.object->Resolve(*this);
    } else {
      for (const auto& entry : movies_.GetEntries()) entry.object->BindTracks(*this);
    }
  }
  if (cursor >= entities_.GetCount()) return true;
  const int64_t started = timeSource_();
  while (cursor < entities_.GetCount()) {
    DataEntity* entity = entities_.GetAt(cursor++);
    if (init) {
      // The flag lets a new pass from cursor 0 leave alone the entities already marked, for
      // example after more libraries were added.
      if (!entity->HasFlag(DataEntity::FlagInitialised)) entity->Init();
    } else {
      if (!entity->HasFlag(DataEntity::FlagStarted)) entity->Start();
    }
    // Tested after the entity, so each call makes progress even when one entity exceeds the
    // budget. A budget of 0 sets no limit.
    if (budgetMs != 0 && timeSource_() - started >= static_cast<int64_t>(budgetMs)) {
      // If the time runs out on the last entity, the pass is complete and needs no further call.
      return cursor >= entities_.GetCount();
    }
  }
  return true;
}

bool Database::InitStep(uint32_t& cursor, uint32_t budgetMs) { return RunPass(cursor, budgetMs, true); }

bool Database::StartStep(uint32_t& cursor, uint32_t budgetMs) { return RunPass(cursor, budgetMs, false); }

void Database::Update(uint32_t elapsedMs) {
  ProcessEditorLink();
  // Index loop: an event function may change what is registered.
  for (uint32_t i = 0; i < movies_.GetCount(); ++i) movies_.GetAt(i)->Update(elapsedMs);
}

DataEntity* Database::FindEntityByName(const kovo::String& name) { return entities_.FindByName(name); }
DataEntity* Database::FindEntityById(int32_t id) { return entities_.FindById(id); }
Folder* Database::FindFolderByName(const kovo::String& name) { return folders_.FindByName(name); }
Folder* Database::FindFolderById(int32_t id) { return folders_.FindById(id); }
Group* Database::FindGroupByName(const kovo::String& name) { return groups_.FindByName(name); }
Group* Database::FindGroupById(int32_t id) { return groups_.FindById(id); }
Movie* Database::FindMovieByName(const kovo::String& name) { return movies_.FindByName(name); }
Movie* Database::FindMovieById(int32_t id) { return movies_.FindById(id); }
uint32_t Database::GetEntityCount() const { return entities_.GetCount(); }
DataEntity* Database::GetEntityAt(uint32_t index) const { return entities_.GetAt(index); }
uint32_t Database::GetMultilayerCount() const { return multilayers_.GetCount(); }
Multilayer* Database::GetMultilayerAt(uint32_t index) const { return multilayers_.GetAt(index); }
uint32_t Database::GetMovieCount() const { return movies_.GetCount(); }
void Database::RegisterEntity(DataEntity* entity, uint32_t flags) { entities_.Register(entity, flags); }
void Database::UnregisterEntity(DataEntity* entity) { entities_.Unregister(entity); }

const ParamType* Database::FindParamType(const kovo::String& name) const {
  const auto found = typeIndex_.find(name);
  return found != typeIndex_.end() ? types_[found->second].get() : nullptr;
}

// Null for an unknown name, which ReadEntityRecord takes as the sign to skip the record.
const RecordClass* Database::FindRecordClass(const kovo::String& name) const {
  const auto found = classIndex_.find(name);
  return found != classIndex_.end() ? classes_[found->second].get() : nullptr;
}

const ParamType* Database::GetParamTypeAt(uint32_t index) const {
  return index < types_.size() ? types_[index].get() : nullptr;
}

// The level is asked first, so it hides a library document of the same name.
Document* Database::FindDocument(const kovo::String& name) {
  if (level_ != nullptr && level_->GetName() == name) return level_.get();
  for (const auto& library : libraries_) {
    if (library->GetName() == name) return library.get();
  }
  return nullptr;
}

// Compares the name of the root folder, whereas FindDocument compares that of the document.
Folder* Database::FindLibrary(const kovo::String& name) {
  for (const auto& library : libraries_) {
    if (library->GetFolder().GetName() == name) return &library->GetFolder();
  }
  return nullptr;
}

// A rooted path starts with a document's name and is followed through its folders. Any other path
// starts with an entity registered by name, and its further parts are looked up in that entity's
// parameters.
DataEntity* Database::FindEntityByPath(const Path& path) {
  if (path.IsEmpty()) return nullptr;
  if (path.IsRooted()) {
    Document* document = FindDocument(path.GetPart(0));
    return document != nullptr ? FindInDocument(*document, Path::SubPath(path, 1, 0)) : nullptr;
  }
  DataEntity* entity = entities_.FindByName(path.GetPart(0));
  if (entity == nullptr || path.GetCount() == 1) return entity;
  return entity->FindEntityInParams(Path::SubPath(path, 1, 0));
}

DataEntity* Database::FindInDocument(Document& document, const Path& path) {
  // Also keeps the unsigned GetCount() - 1 below from wrapping around at 0.
  if (path.IsEmpty()) return nullptr;
  const Folder* folder = &document.GetFolder();
  const uint32_t last = path.GetCount() - 1;
  for (uint32_t i = 0; i < last; ++i) {
    // Before the last part a folder is preferred to an entity of the same name. For the parts a,
    // b, c with a folder a and an entity b in it, the loop enters a, finds no folder b, and looks
    // for c in the parameters of entity b.
    if (const Folder* child = folder->FindFolder(path.GetPart(i))) {
      folder = child;
      continue;
    }
    DataEntity* entity = folder->FindEntity(path.GetPart(i));
    return entity != nullptr ? entity->FindEntityInParams(Path::SubPath(path, i + 1, 0)) : nullptr;
  }
  // The last part is looked up as an entity only; a folder of that name gives null.
  return folder->FindEntity(path.GetPart(last));
}

Movie* Database::FindMovieByPath(const Path& path) {
  if (path.IsEmpty()) return nullptr;
  if (!path.IsRooted()) return movies_.FindByName(path.GetPart(0));
  Document* document = FindDocument(path.GetPart(0));
  // A rooted path needs at least the document and the movie.
  if (document == nullptr || path.GetCount() < 2) return nullptr;
  const Folder* folder = &document->GetFolder();
  // Covers the parts between the document and the movie: with 4 parts, 1 and 2 are folders and 3
  // is the movie. With 2 parts the loop is skipped and the root folder is searched.
  for (uint32_t i = 1; i + 1 < path.GetCount(); ++i) {
    folder = folder->FindFolder(path.GetPart(i));
    if (folder == nullptr) return nullptr;
  }
  return folder->FindMovie(path.GetLast());
}

}  // namespace orlet
