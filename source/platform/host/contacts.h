// The phone's address book and mail composer as the e-mail network uses them, with the desktop's
// counterparts: contacts read from a vCard file and mail handed to xdg-email.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kovo::host {

// One person of the address book: names and e-mail values in book order.
struct Contact {
  std::string firstName;
  std::string lastName;
  std::vector<std::string> emails;
};

enum class AddressBookResult { Opened, CannotOpen, Empty };

class AddressBook {
 public:
  virtual ~AddressBook() = default;
  // Every person in book order. CannotOpen when the book cannot be created, Empty when it holds
  // nobody (contacts left empty then).
  virtual AddressBookResult ReadContacts(std::vector<Contact>* contacts) = 0;
};

// How a composed mail ended, numbered as the phone's mail sheet numbers it.
enum class MailResult : int { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

struct MailMessage {
  std::vector<std::string> recipients;
  std::string subject;
  std::string body;
  bool html = false;
};

class MailComposer {
 public:
  virtual ~MailComposer() = default;
  virtual bool CanSendMail() const = 0;
  // Shows the mail to the user; finished runs later on the main thread (the main queue).
  virtual void Compose(const MailMessage& message, std::function<void(MailResult)> finished) = 0;
};

// The people of a vCard text (version 2.1, 3.0 or 4.0): folded lines are joined, N gives the
// last and first names, every EMAIL line an address; a card without END:VCARD is dropped.
std::vector<Contact> ParseVCards(const std::string& text);

// The address book of a vCard file; an empty path or an unreadable file cannot be opened.
class VCardAddressBook : public AddressBook {
 public:
  explicit VCardAddressBook(std::string path) : m_path(std::move(path)) {}
  AddressBookResult ReadContacts(std::vector<Contact>* contacts) override;

 private:
  std::string m_path;
};

// The desktop's mail composer: "xdg-email --subject S --body B to..." run from a worker thread;
// exit status 0 is sent, anything else failed. Able to send when xdg-email is on PATH.
class XdgEmailComposer : public MailComposer {
 public:
  XdgEmailComposer() = default;
  ~XdgEmailComposer() override;
  bool CanSendMail() const override;
  void Compose(const MailMessage& message, std::function<void(MailResult)> finished) override;

  // The argument vector handed to the program, its name first.
  static std::vector<std::string> MakeArguments(const MailMessage& message);

 private:
  std::mutex m_mutex;
  std::vector<std::thread> m_workers;
};

// Scripted counterparts for tests.
class ScriptedAddressBook : public AddressBook {
 public:
  AddressBookResult ReadContacts(std::vector<Contact>* contacts) override;
  void SetContacts(std::vector<Contact> contacts) {
    m_contacts = std::move(contacts);
    m_result = m_contacts.empty() ? AddressBookResult::Empty : AddressBookResult::Opened;
  }
  void SetResult(AddressBookResult result) { m_result = result; }
  int GetReadCount() const { return m_reads; }

 private:
  std::vector<Contact> m_contacts;
  AddressBookResult m_result = AddressBookResult::CannotOpen;
  int m_reads = 0;
};

// Records each mail and finishes it, on the main queue, with the scripted result.
class ScriptedMailComposer : public MailComposer {
 public:
  bool CanSendMail() const override { return m_canSend; }
  void Compose(const MailMessage& message, std::function<void(MailResult)> finished) override;
  void SetCanSend(bool canSend) { m_canSend = canSend; }
  void SetResult(MailResult result) { m_result = result; }
  const std::vector<MailMessage>& GetComposed() const { return m_composed; }

 private:
  bool m_canSend = false;
  MailResult m_result = MailResult::Sent;
  std::vector<MailMessage> m_composed;
};

}  // namespace kovo::host
