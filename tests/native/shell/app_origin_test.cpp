// Which addresses count as the app's own pages, where a page may navigate, and which asset a
// request names.
#include <gtest/gtest.h>

#include "shell/portable/app_origin.hpp"

namespace pebblo::shell {
namespace {

// The two answers are kept apart because they can differ: a blob address made by the app's origin
// may be navigated to although it is not itself an app page.
struct OriginCase {
  const char* uri;
  bool is_app;
  bool may_navigate;
};

TEST(AppOrigin, OnlyTheExactOriginIsTheApp) {
  const OriginCase cases[] = {
      {"pebblo://localhost/index.html#/dialog", true, true},
      {"pebblo://localhost/", true, true},
      {"pebblo://localhost", true, true},
      {"pebblo://localhost?x=1", true, true},
      {"pebblo://localhost.example.com/", false, false},
      {"pebblo://localhost:8080/", false, false},
      {"pebblo://user@localhost/", false, false},
      {"pebblo://other/", false, false},
      {"PEBBLO://localhost/", false, false},
      {"https://localhost/", false, false},
      {"file:///etc/passwd", false, false},
      {"about:blank", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"blob:pebblo://localhost/6b1c0e9a-2f0e-4d0b-9d57-1f6c3a1f0c11", false, true},
      {"blob:https://example.com/6b1c0e9a", false, false},
      {"blob:pebblo://localhost.example.com/1", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_app_uri(c.uri), c.is_app) << c.uri;
    EXPECT_EQ(may_navigate(c.uri), c.may_navigate) << c.uri;
  }
}

TEST(AppOrigin, WindowUrlsLoadFromTheOrigin) {
  // The name is appended as it stands, so a fragment that selects a view reaches the page
  // unescaped.
  EXPECT_EQ(app_url("index.html"), "pebblo://localhost/index.html");
  EXPECT_EQ(app_url("index.html#/image-preview"), "pebblo://localhost/index.html#/image-preview");
}

TEST(AppOrigin, AssetPathOfARequest) {
  struct Case {
    const char* uri;
    // Empty when the request names no asset: another origin, a broken percent escape or an encoded
    // zero byte.
    std::optional<std::string> path;
  };
  // Query and fragment are dropped and an empty path becomes /index.html. Escapes are then decoded
  // as bytes, so a%20b.png gives "a b.png", while a%2 lacks a digit and is refused.
  const Case cases[] = {
      {"pebblo://localhost/", "/index.html"},
      {"pebblo://localhost", "/index.html"},
      {"pebblo://localhost/#/dialog", "/index.html"},
      {"pebblo://localhost/index.html#/settings", "/index.html"},
      {"pebblo://localhost/assets/index-BGk5Ec1Q.js?v=2", "/assets/index-BGk5Ec1Q.js"},
      {"pebblo://localhost/assets/a%20b.png", "/assets/a b.png"},
      {"pebblo://localhost/assets/%E5%9B%BE.png", "/assets/\xE5\x9B\xBE.png"},
      {"pebblo://localhost/a%2", std::nullopt},
      {"pebblo://localhost/a%zz", std::nullopt},
      {"pebblo://localhost/a%00b", std::nullopt},
      {"pebblo://elsewhere/index.html", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_path(c.uri), c.path) << c.uri;
}

}  // namespace
}  // namespace pebblo::shell
