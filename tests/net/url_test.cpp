// URL parsing and the request text an HTTP request sends.
#include <gtest/gtest.h>

#include "net/http.h"

// Splits sample addresses with c_Url and compares each part, using "http" and port 80 as defaults
// for what an address leaves out. A bare "H" thus becomes host H on port 80 with path "/".
TEST(Url, SplitsEveryPart) {
  // The cases fix where a separator counts: "?" after "#" belongs to the fragment, "@" and ":"
  // inside a query do not make a user or port, and a port that is no number reads as 0.
  struct Case {
    bbString url, scheme, user, pass, domain;
    int port;
    bbString path, query, fragment, fullPath;
  } cases[] = {
      {u"http://U:P@H:8080/a/b?x=1#top", u"http", u"U", u"P", u"H", 8080, u"/a/b", u"x=1", u"top", u"/a/b?x=1#top"},
      {u"H", u"http", u"", u"", u"H", 80, u"/", u"", u"", u"/"},
      {u"http://h/p#f?q", u"http", u"", u"", u"h", 80, u"/p", u"", u"f?q", u"/p#f?q"},
      {u"http://h?x=a/b", u"http", u"", u"", u"h", 80, u"/", u"x=a/b", u"", u"/?x=a/b"},
      {u"ftp://user@h:21", u"ftp", u"user", u"", u"h", 21, u"/", u"", u"", u"/"},
      {u"http://h:x/", u"http", u"", u"", u"h", 0, u"/", u"", u"", u"/"},
      {u"http://127.0.0.1:8080/Scores.php?Game=0517&Score=a@b:c",
       u"http", u"", u"", u"127.0.0.1", 8080, u"/Scores.php", u"Game=0517&Score=a@b:c", u"", u"/Scores.php?Game=0517&Score=a@b:c"},
      // Only the first "@" ends the user part (found by fuzz_url).
      {u"h@@/#f?qd", u"http", u"h", u"", u"@", 80, u"/", u"", u"f?qd", u"/#f?qd"},
  };
  for (const Case& c : cases) {
    c_Url u;
    u.m_new(c.url, u"http", 80);
    EXPECT_EQ(u.m_scheme, c.scheme) << bbToUtf8(c.url);
    EXPECT_EQ(u.m_username, c.user) << bbToUtf8(c.url);
    EXPECT_EQ(u.m_password, c.pass) << bbToUtf8(c.url);
    EXPECT_EQ(u.p_Domain(), c.domain) << bbToUtf8(c.url);
    EXPECT_EQ(u.p_Port(), c.port) << bbToUtf8(c.url);
    EXPECT_EQ(u.m_path, c.path) << bbToUtf8(c.url);
    EXPECT_EQ(u.m_query, c.query) << bbToUtf8(c.url);
    EXPECT_EQ(u.m_fragment, c.fragment) << bbToUtf8(c.url);
    EXPECT_EQ(u.p_FullPath(), c.fullPath) << bbToUtf8(c.url);
  }
}

TEST(Url, EmptyUrlHasNoDefaults) {
  c_Url u;
  // Without defaults the scheme stays empty and the port 0, but the path still becomes "/".
  u.m_new2()->p_Set2(u"H");
  EXPECT_EQ(u.m_scheme, u"");
  EXPECT_EQ(u.p_Port(), 0);
  EXPECT_EQ(u.p_Domain(), u"H");
  EXPECT_EQ(u.m_path, u"/");
}
