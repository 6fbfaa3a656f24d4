#pragma once

// Texts of the promotion pages by language index (row 0 for an index outside 0..15).
namespace promo {

struct NoConnectionText {
  const char* message;
  const char* button;
};
const NoConnectionText& GetNoConnectionText(int languageIndex);
const char* GetCloseButtonTitle(int languageIndex);

// The no-connection alert of the language: no title, its message and button.
void ShowNoConnectionAlert(int languageIndex);

}  // namespace promo
