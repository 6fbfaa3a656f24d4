#pragma once

// The in-memory home of all level data: the parameter types and record classes of the library
// files, the loaded libraries and level (each a Document), and five registries through which
// every entity, folder, group, movie and multilayer of those documents is found by name, id or
// path. It hands out object ids, creates entities through the entity factory of the current load,
// runs the time-budgeted Init and Start passes and advances every movie each frame.
// One database exists at a time; its constructor makes it the instance that GetInstance answers.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "libs/orlet/editor_link.h"
#include "libs/orlet/registry.h"

struct lua_State;

namespace kovo::stream {
class IStream;
}

namespace orlet {

class DataEntity;
class Document;
class Folder;
class Group;
class Movie;
class Multilayer;
class Param;
class ParamType;
class Path;
class RecordClass;

// Makes the entity objects of records: the game builds its entity classes by the class's name and
// flag. Null skips the record.
class EntityFactory {
 public:
  virtual ~EntityFactory() = default;
  virtual DataEntity* Create(const RecordClass* recordClass) = 0;
};

class Database {
 public:
  // The deepest nesting of folders and embedded entities a file may hold.
  static constexpr uint32_t kMaxNesting = 64;
  // Milliseconds of a monotonic clock; the passes measure their budget with it.
  using TimeSource = int64_t (*)();

  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  static Database* GetInstance();
  // The next object id of the current database (ids start at 1 and are never reused).
  static int32_t NewObjectId();

  // Loading. Each opens the stream for the load and closes it once afterwards, and uses factory
  // (null: the default factory) for the entities of the file. On failure the file name (or the
  // given label) and the reason are logged once, the result is false and nothing of the file
  // stays registered. LoadLibraries first unloads the level and the libraries that use the old
  // types and classes; AddLibraries maps each type of the file to the database's type of that
  // name. The *File forms open the name through the stream manager.
  bool LoadLevel(kovo::stream::IStream* stream, EntityFactory* factory, const char* label = nullptr);
  bool LoadLibraries(kovo::stream::IStream* stream, EntityFactory* factory, const char* label = nullptr);
  bool AddLibraries(kovo::stream::IStream* stream, EntityFactory* factory, const char* label = nullptr);
  bool LoadLevelFile(const kovo::String& name, EntityFactory* factory);
  bool LoadLibrariesFile(const kovo::String& name, EntityFactory* factory);
  bool AddLibrariesFile(const kovo::String& name, EntityFactory* factory);
  void UnloadLevel();
  // Unloads the level first, then every library, the types and the classes.
  void UnloadLibraries();
  // Deletes everything loaded and empties the registries; the id counter stays.
  void Clear();

  // Start-up passes over the registered entities, resumable through cursor (start at 0). They
  // answer true when done; a budget of 0 ms means no limit, else the pass stops after the entity
  // at which the budget ran out. InitStep resolves groups and multilayers first, StartStep binds
  // the movies' tracks first.
  bool InitStep(uint32_t& cursor, uint32_t budgetMs);
  bool StartStep(uint32_t& cursor, uint32_t budgetMs);
  void SetTimeSource(TimeSource source) { timeSource_ = source; }

  // Polls the editor link, then advances every registered movie.
  void Update(uint32_t elapsedMs);

  DataEntity* FindEntityByName(const kovo::String& name);
  DataEntity* FindEntityById(int32_t id);
  DataEntity* FindEntityByPath(const Path& path);
  Folder* FindFolderByName(const kovo::String& name);
  Folder* FindFolderById(int32_t id);
  Group* FindGroupByName(const kovo::String& name);
  Group* FindGroupById(int32_t id);
  Movie* FindMovieByName(const kovo::String& name);
  Movie* FindMovieById(int32_t id);
  Movie* FindMovieByPath(const Path& path);
  // The top folder of the first library whose top folder has that name.
  Folder* FindLibrary(const kovo::String& name);
  const ParamType* FindParamType(const kovo::String& name) const;
  const RecordClass* FindRecordClass(const kovo::String& name) const;
  const ParamType* GetParamTypeAt(uint32_t index) const;
  uint32_t GetParamTypeCount() const { return static_cast<uint32_t>(types_.size()); }
  uint32_t GetRecordClassCount() const { return static_cast<uint32_t>(classes_.size()); }
  uint32_t GetEntityCount() const;
  DataEntity* GetEntityAt(uint32_t index) const;
  uint32_t GetMultilayerCount() const;
  Multilayer* GetMultilayerAt(uint32_t index) const;
  uint32_t GetMovieCount() const;
  Document* GetLevelRoot() const { return level_.get(); }
  uint32_t GetLibraryCount() const { return static_cast<uint32_t>(libraries_.size()); }
  Document* GetLibrary(uint32_t index) const { return index < libraries_.size() ? libraries_[index].get() : nullptr; }

  // Registration of objects the game makes after a load (and of the documents' trees).
  void RegisterEntity(DataEntity* entity, uint32_t flags);
  void UnregisterEntity(DataEntity* entity);

  EntityFactory* GetEntityFactory() const { return factory_; }
  void SetScriptHost(lua_State* host) { scriptHost_ = host; }
  lua_State* GetScriptHost() const { return scriptHost_; }

  // Services of the readers. ReadEntityRecord reads the size-byte entity record of className at
  // the stream's position into a new entity of the current factory (null for an unknown class or
  // a refused record, which is skipped) and goes on right after the record. NoteReadError keeps
  // the first reason of a failing load for its log line.
  bool ReadEntityRecord(kovo::stream::IStream& stream, const kovo::String& className, uint32_t size,
                        DataEntity*& entity);
  void NoteReadError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool EnterNesting();
  void LeaveNesting() { --nesting_; }

  // Reads a new value of one of entity's parameters from stream into a fresh parameter; only a
  // value read whole replaces the old one. The entities the old value held leave the registry
  // and those of the new value are registered, as a load does. False (logged, nothing changed)
  // for a damaged value.
  bool ReplaceParam(DataEntity& entity, Param& param, kovo::stream::IStream& stream);

  // The level editor's link. StartEditorLink listens on the port (0 picks a free one) of
  // bindAddress, dropping any editor, unless the link listens there already (port 0: on any port
  // of that address), when it stays as it is; StopEditorLink closes everything.
  // ProcessEditorLink, run by Update, accepts the editor and applies what it sent, within the
  // frame's bounds.
  bool StartEditorLink(uint32_t port, const char* bindAddress = kovo::net::kLoopbackAddress);
  void StopEditorLink();
  bool IsEditorLinkListening() const { return editorLink_->IsListening(); }
  bool IsEditorLinkConnected() const { return editorLink_->IsConnected(); }
  // The port bound by the last StartEditorLink, 0 when not listening.
  uint32_t GetEditorLinkPort() const { return editorLink_->GetBoundPort(); }
  void ProcessEditorLink() { editorLink_->Process(*this); }
  // The clock of message deadlines and the frame's time bound; takes effect at the next start.
  void SetEditorLinkClock(EditorLink::Clock clock) { editorLink_->SetClock(clock); }
  // Largest fetch reply accepted, in bytes.
  void SetFetchLimit(uint64_t bytes) { fetchLimit_ = bytes; }

  // Starts asking the file service of host for a level, to be polled each frame (the game
  // thread's way: nothing waits on the service); null, logged, when it cannot be asked.
  std::unique_ptr<LevelFetch> StartRemoteLevelFetch(const kovo::String& host,
                                                    uint32_t port = EditorLinkConstants::kFileServicePort);
  // Asks the file service of host (the empty name: through the live editor connection) for a
  // level and waits for it (for tools and tests, not the game thread). Answers the level file's
  // name, with its data in level (null when it has none) and the companion files in files; on
  // failure the empty name, files emptied and level null.
  kovo::String FetchRemoteLevel(const kovo::String& host, RemoteFiles& files,
                                std::unique_ptr<kovo::stream::MemoryStream>& level,
                                uint32_t port = EditorLinkConstants::kFileServicePort);

 private:
  class DefaultFactory;

  enum class LoadKind { kLevel, kLibraries, kAddLibraries };
  bool Load(kovo::stream::IStream* stream, EntityFactory* factory, const char* label, LoadKind kind);
  bool ReadLibraryFile(kovo::stream::IStream& stream);
  void UseFactory(EntityFactory* factory);
  void RegisterFolderTree(Document& document, Folder& folder);
  void RegisterEntityRefs(const Document* document, DataEntity& entity);
  void RegisterParamRefs(const Document* document, const Param& param);
  // Collects what a tree registered, for one batched unregistration.
  struct TreeObjects {
    std::vector<DataEntity*> entities;
    std::vector<Folder*> folders;
    std::vector<Group*> groups;
    std::vector<Movie*> movies;
    std::vector<Multilayer*> multilayers;
  };
  void CollectFolderTree(Folder& folder, TreeObjects& objects);
  void CollectEntityRefs(DataEntity& entity, TreeObjects& objects);
  void CollectParamRefs(const Param& param, TreeObjects& objects);
  void UnregisterDocument(Document& document);
  void RemoveTypesAndClassesFrom(uint32_t typeCount, uint32_t classCount);
  DataEntity* FindInDocument(Document& document, const Path& path);
  Document* FindDocument(const kovo::String& name);
  bool RunPass(uint32_t& cursor, uint32_t budgetMs, bool init);

  std::unordered_map<kovo::String, uint32_t> typeIndex_;
  std::unordered_map<kovo::String, uint32_t> classIndex_;
  std::vector<std::unique_ptr<ParamType>> types_;
  std::vector<std::unique_ptr<RecordClass>> classes_;
  std::vector<std::unique_ptr<Document>> libraries_;
  std::unique_ptr<Document> level_;
  Registry<DataEntity> entities_;
  Registry<Folder> folders_;
  Registry<Group> groups_;
  Registry<Movie> movies_;
  Registry<Multilayer> multilayers_;
  std::unique_ptr<DefaultFactory> defaultFactory_;
  EntityFactory* factory_ = nullptr;
  uint32_t nextObjectId_ = 0;
  lua_State* scriptHost_ = nullptr;
  TimeSource timeSource_;
  uint32_t nesting_ = 0;
  std::string readError_;
  std::unique_ptr<EditorLink> editorLink_;
  uint64_t fetchLimit_ = EditorLinkConstants::kDefaultFetchLimit;
};

}  // namespace orlet
