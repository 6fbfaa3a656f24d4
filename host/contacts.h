// The phone's address book, mail composer and text-message composer as the e-mail and phone-number
// networks use them, with the desktop's counterparts: contacts read from a vCard file, mail handed
// to xdg-email, and no text messages.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kovo::host {

// One person of the address book: names, e-mail values and phone numbers in book order.
struct Contact {
  std::string firstName;
  std::string lastName;
  std::vector<std::string> emails;
  std::vector<std::string> phones;
};

// The answer to a request for access to the book: granted, or refused with the system's error
// text when it gives one.
using AddressBookAccessAnswer = std::function<void(bool granted, std::optional<std::string> error)>;

enum class AddressBookResult { Opened, CannotOpen, Empty };

class AddressBook {
 public:
  virtual ~AddressBook() = default;
  // Every person in book order. CannotOpen when the book cannot be created, Empty when it holds
  // nobody (contacts left empty then).
  virtual AddressBookResult ReadContacts(std::vector<Contact>* contacts) = 0;
  // Asks the user for access; the answer may come on another thread.
  virtual void RequestAccess(AddressBookAccessAnswer answer) = 0;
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

// How a composed text message ended, numbered as the phone's message composer numbers it.
enum class TextMessageResult : int { Cancelled = 0, Sent = 1, Failed = 2 };

struct TextMessage {
  std::vector<std::string> recipients;
  std::string body;
};

class TextMessageComposer {
 public:
  virtual ~TextMessageComposer() = default;
  virtual bool CanSendText() const = 0;
  // The name of the phone's carrier; empty without one.
  virtual std::string CarrierName() const = 0;
  // Shows the message to the user; finished runs later on the main thread (the main queue).
  virtual void Compose(const TextMessage& message, std::function<void(TextMessageResult)> finished) = 0;
};

// The desktop has no text messages: it cannot send, has no carrier, and a message composed anyway
// ends failed.
class NoTextMessageComposer : public TextMessageComposer {
 public:
  bool CanSendText() const override { return false; }
  std::string CarrierName() const override { return std::string(); }
  void Compose(const TextMessage& message, std::function<void(TextMessageResult)> finished) override;
};

// The people of a vCard text (version 2.1, 3.0 or 4.0): folded lines are joined, N gives the
// last and first names, every EMAIL line an address and every TEL line a phone number; a card
// without END:VCARD is dropped.
std::vector<Contact> ParseVCards(const std::string& text);

// The address book of a vCard file; an empty path or an unreadable file cannot be opened.
class VCardAddressBook : public AddressBook {
 public:
  explicit VCardAddressBook(std::string path) : m_path(std::move(path)) {}
  AddressBookResult ReadContacts(std::vector<Contact>* contacts) override;
  // The file is the user's own: access is granted at once, on the calling thread.
  void RequestAccess(AddressBookAccessAnswer answer) override;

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
  ~ScriptedAddressBook() override;
  AddressBookResult ReadContacts(std::vector<Contact>* contacts) override;
  // Answers from a thread of its own with the scripted access (granted by default).
  void RequestAccess(AddressBookAccessAnswer answer) override;
  void SetAccess(bool granted, std::optional<std::string> error = std::nullopt) {
    m_granted = granted;
    m_accessError = std::move(error);
  }
  int GetAccessRequestCount() const { return m_accessRequests; }
  // Waits for every access answer given so far.
  void JoinAnswers();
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
  bool m_granted = true;
  std::optional<std::string> m_accessError;
  int m_accessRequests = 0;
  std::vector<std::thread> m_answerThreads;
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

// Records each text message and finishes it, on the main queue, with the scripted result.
class ScriptedTextMessageComposer : public TextMessageComposer {
 public:
  bool CanSendText() const override { return m_canSend; }
  std::string CarrierName() const override { return m_carrier; }
  void Compose(const TextMessage& message, std::function<void(TextMessageResult)> finished) override;
  void SetCanSend(bool canSend) { m_canSend = canSend; }
  void SetCarrier(std::string carrier) { m_carrier = std::move(carrier); }
  void SetResult(TextMessageResult result) { m_result = result; }
  const std::vector<TextMessage>& GetComposed() const { return m_composed; }

 private:
  bool m_canSend = false;
  std::string m_carrier = "Scripted Carrier";
  TextMessageResult m_result = TextMessageResult::Sent;
  std::vector<TextMessage> m_composed;
};

}  // namespace kovo::host
