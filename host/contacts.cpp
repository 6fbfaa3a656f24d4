#include "host/contacts.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/main_queue.h"

extern char** environ;

namespace kovo::host {

namespace {

constexpr size_t kMaxVCardBytes = 16u << 20;
constexpr char kMailProgram[] = "xdg-email";

// The text's lines with folded continuations (a line break followed by a blank or tab) joined.
std::vector<std::string> UnfoldLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') {
      line.push_back(c);
      continue;
    }
    // CR LF counts as one break, so the fold test below looks at the character after the LF.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
      ++i;  // the fold's blank belongs to the break
      continue;
    }
    lines.push_back(std::move(line));
    line.clear();
  }
  // Text that ends without a line break still delivers its last line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Changes ASCII letters only, whatever the locale; UTF-8 bytes pass through untouched.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A value with the vCard escapes (\\, \; \, \n) undone.
std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      out.push_back(next == 'n' || next == 'N' ? '\n' : next);
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// The fields of a structured value split at unescaped semicolons.
std::vector<std::string> SplitFields(const std::string& value) {
  // Starting with one field means the result is never empty, so ParseVCards may read fields[0]
  // even for an empty value.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // The backslash is kept here because Unescape runs on each field afterwards: "Doe\;Jr;Ann"
      // splits into "Doe;Jr" and "Ann".
      fields.back().push_back(value[i]);
      fields.back().push_back(value[++i]);
    } else if (value[i] == ';') {
      fields.emplace_back();
    } else {
      fields.back().push_back(value[i]);
    }
  }
  for (std::string& field : fields) field = Unescape(field);
  return fields;
}

std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::string();
  std::string folders(path);
  size_t start = 0;
  // The <= lets a trailing colon produce one last empty entry. An empty entry means the current
  // directory, so "/bin:" tries /bin and then ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = end > start ? folders.substr(start, end - start) : std::string(".");
    candidate.push_back('/');
    candidate.append(program);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

}  // namespace

std::vector<Contact> ParseVCards(const std::string& text) {
  std::vector<Contact> contacts;
  Contact card;
  bool inCard = false;
  for (const std::string& line : UnfoldLines(text)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // "item1.EMAIL;TYPE=work:a@b" gives "ITEM1.EMAIL", then "EMAIL" once the prefix is cut; the
    // parameters are ignored. The colon check above guarantees that a delimiter is found.
    std::string name = Upper(line.substr(0, line.find_first_of(";:")));
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);  // a group prefix ("item1.EMAIL")
    const std::string value = line.substr(colon + 1);
    if (name == "BEGIN" && Upper(value) == "VCARD") {
      card = Contact();  // a card left open is dropped
      inCard = true;
    } else if (!inCard) {
      continue;
    } else if (name == "END" && Upper(value) == "VCARD") {
      contacts.push_back(std::move(card));
      // The moved-from card has unspecified contents, so it is reset before reuse.
      card = Contact();
      inCard = false;
    } else if (name == "N") {
      const std::vector<std::string> fields = SplitFields(value);
      // N lists the last name first: "Doe;Ann" sets lastName to Doe and firstName to Ann. A
      // repeated N overwrites the names, whereas EMAIL and TEL lines accumulate.
      card.lastName = fields[0];
      card.firstName = fields.size() > 1 ? fields[1] : std::string();
    } else if (name == "EMAIL") {
      card.emails.push_back(Unescape(value));
    } else if (name == "TEL") {
      card.phones.push_back(Unescape(value));
    }
  }
  return contacts;
}

AddressBookResult VCardAddressBook::ReadContacts(std::vector<Contact>* contacts) {
  // Cleared first so that the early returns leave no contacts from a previous read.
  contacts->clear();
  if (m_path.empty()) return AddressBookResult::CannotOpen;
  FILE* file = std::fopen(m_path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "contacts: cannot open %s\n", m_path.c_str());
    return AddressBookResult::CannotOpen;
  }
  std::string text;
  char chunk[4096];
  size_t count;
  // Reading stops soon after the limit is passed, which bounds memory for huge files; the check
  // below then refuses the whole file instead of parsing a truncated one. Exactly 16 MiB is still
  // accepted.
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= kMaxVCardBytes) {
    text.append(chunk, count);
  }
  std::fclose(file);
  if (text.size() > kMaxVCardBytes) {
    std::fprintf(stderr, "contacts: %s is larger than 16 MiB\n", m_path.c_str());
    return AddressBookResult::CannotOpen;
  }
  *contacts = ParseVCards(text);
  // A file that was read but holds no completed card also reports Empty.
  return contacts->empty() ? AddressBookResult::Empty : AddressBookResult::Opened;
}

XdgEmailComposer::~XdgEmailComposer() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Finished workers stay in the list until here, and destroying a joinable thread would terminate
  // the process. This blocks until the spawned mail programs have exited; workers never take
  // m_mutex, so holding it cannot deadlock with them.
  for (std::thread& worker : m_workers) worker.join();
}

bool XdgEmailComposer::CanSendMail() const { return !FindOnPath(kMailProgram).empty(); }

std::vector<std::string> XdgEmailComposer::MakeArguments(const MailMessage& message) {
  std::vector<std::string> arguments = {kMailProgram, "--subject", message.subject, "--body", message.body};
  arguments.insert(arguments.end(), message.recipients.begin(), message.recipients.end());
  return arguments;
}

void XdgEmailComposer::Compose(const MailMessage& message, std::function<void(MailResult)> finished) {
  std::vector<std::string> arguments = MakeArguments(message);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The worker owns copies of its data and does not capture this; the lock only guards the vector.
  m_workers.emplace_back([arguments = std::move(arguments), finished = std::move(finished)] {
    std::vector<char*> argv;
    // The pointers refer to strings owned by this lambda, which outlive the spawn call; the list
    // must end with a null pointer.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    MailResult result = MailResult::Failed;
    if (posix_spawnp(&child, kMailProgram, nullptr, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      // A signal can interrupt the wait, in which case it is simply repeated.
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) result = MailResult::Sent;
    } else {
      std::fprintf(stderr, "mail: cannot run %s\n", kMailProgram);
    }
    if (finished) PostToMainThread([finished, result] { finished(result); });
  });
}

AddressBookResult ScriptedAddressBook::ReadContacts(std::vector<Contact>* contacts) {
  ++m_reads;
  *contacts = m_result == AddressBookResult::Opened ? m_contacts : std::vector<Contact>();
  return m_result;
}

void VCardAddressBook::RequestAccess(AddressBookAccessAnswer answer) {
  if (answer) answer(true, std::nullopt);
}

ScriptedAddressBook::~ScriptedAddressBook() { JoinAnswers(); }

void ScriptedAddressBook::RequestAccess(AddressBookAccessAnswer answer) {
  ++m_accessRequests;
  // Copied before the thread starts, so a later SetAccess neither changes this answer nor races
  // with it.
  const bool granted = m_granted;
  std::optional<std::string> error = m_accessError;
  m_answerThreads.emplace_back([answer = std::move(answer), granted, error = std::move(error)] {
    if (answer) answer(granted, error);
  });
}

void ScriptedAddressBook::JoinAnswers() {
  for (std::thread& thread : m_answerThreads) {
    if (thread.joinable()) thread.join();
  }
  m_answerThreads.clear();
}

void NoTextMessageComposer::Compose(const TextMessage&, std::function<void(TextMessageResult)> finished) {
  // Posted rather than called directly, so finished does not run inside Compose.
  if (finished) PostToMainThread([finished = std::move(finished)] { finished(TextMessageResult::Failed); });
}

void ScriptedTextMessageComposer::Compose(const TextMessage& message,
                                          std::function<void(TextMessageResult)> finished) {
  m_composed.push_back(message);
  const TextMessageResult result = m_result;
  if (finished) PostToMainThread([finished = std::move(finished), result] { finished(result); });
}

void ScriptedMailComposer::Compose(const MailMessage& message, std::function<void(MailResult)> finished) {
  m_composed.push_back(message);
  // The result is fixed at this point; a SetResult made before the main queue runs affects later
  // mails only.
  const MailResult result = m_result;
  if (finished) PostToMainThread([finished = std::move(finished), result] { finished(result); });
}

}  // namespace kovo::host
