#pragma once

#include <string>

// The application's documents folder, where the client keeps its cached configuration files.
namespace ostrum {

class DocumentsFolderProvider {
 public:
  virtual ~DocumentsFolderProvider() = default;
  // The folder in UTF-8 without a trailing "/"; empty when the platform gives none. No state:
  // any thread may ask.
  virtual std::string GetDocumentsFolder();
};

}  // namespace ostrum
