#pragma once

// Model files for the drawn car's tests, written with the model-file writer into a mounted test
// folder: "car.mdl" carries every node, mesh and material the drawn car looks for; "bare.mdl" has
// none of them. CarModelFolder mounts the folder and drops the model manager at the end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "data/writers/model_file_writer.h"
#include "data/writers/car_model_desc.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::cars::test {

// The test folder holding the models, mounted for the stream manager.
class CarModelFolder {
 public:
  CarModelFolder() {
    // A model manager left by an earlier test of this process may remember these names as files
    // that were missing then.
    scene::ModelMgr::Destroy();
    folder.Write("car.mdl", scene::test::WriteModelFile(CarModelDesc()).bytes);
    folder.Write("car_low.mdl", scene::test::WriteModelFile(CarModelDesc()).bytes);
    folder.Write("bare.mdl", scene::test::WriteModelFile(BareModelDesc()).bytes);
    mount = stream::StreamMgr::GetInstance().Mount(String(folder.Path().c_str()), String());
    EXPECT_TRUE(mount);
  }
  // A file added later: the folder is mounted again, as a mount lists its files once.
  void Add(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.Write(name, bytes);
    stream::StreamMgr::GetInstance().Unmount(mount);
    mount = stream::StreamMgr::GetInstance().Mount(String(folder.Path().c_str()), String());
    EXPECT_TRUE(mount);
  }
  ~CarModelFolder() {
    scene::ModelMgr::Destroy();
    stream::StreamMgr::DestroyInstance();
  }

  stream::testing::TestFolder folder;
  std::shared_ptr<stream::IStreamFactory> mount;
};

}  // namespace kovo::cars::test
