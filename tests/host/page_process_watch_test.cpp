// The box after the page's second death names the copy of the list only where there is one.
#include "shell/gtk/page_process_watch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The box must name the mirror file only when one is passed; both texts always name the data
// folder and end the same way.
TEST(PageGaveUpText, NamesPasswordsJsonOnlyWhenItExists) {
  const std::filesystem::path data = "/home/u/.local/state/com.brennivox.norrivane/webview";
  const std::filesystem::path mirror = "/home/u/Documents/passwords.json";
  const std::string copySentence = "一覧の写しは次のファイルにもあります。";

  const std::string withCopy = shell::pageGaveUpText(data, mirror);
  // The copy sentence must be followed by the mirror path on a line of its own.
  EXPECT_NE(withCopy.find(copySentence + "\n" + mirror.string() + "\n"), std::string::npos);

  const std::string withoutCopy = shell::pageGaveUpText(data, std::nullopt);
  EXPECT_EQ(withoutCopy.find(copySentence), std::string::npos);
  // Without a mirror, neither the sentence nor any file name may appear.
  EXPECT_EQ(withoutCopy.find("passwords.json"), std::string::npos);
  for (const std::string& text : {withCopy, withoutCopy}) {
    EXPECT_NE(text.find("保存した一覧は次のフォルダに保管されています。\n" + data.string()),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("\n\nNorrivane を終了します。")) << text;
  }
}

}  // namespace
