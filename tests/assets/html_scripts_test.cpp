// Script elements found in a page and the policy expressions of their text.
#include "tools/asset-generator/html_scripts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using asset_generator::script_texts;
using asset_generator::sha256_source_expression;

// One case: a label used in failure messages, the page markup, and the expected texts of its
// script elements in document order.
struct ScriptCase {
  const char* name;
  std::string html;
  std::vector<std::string> scripts;
};

TEST(HtmlScripts, FindsTheTextOfEachScriptElement) {
  // A script with a src attribute and no body still counts as an element with empty text, while a
  // name that only starts with "script" counts as no element.
  const std::vector<ScriptCase> cases = {
      {"module script with a source and no body",
       "<!doctype html><html><head><script type=\"module\" crossorigin src=\"/assets/index-abc12345.js\"></script>"
       "<link rel=\"stylesheet\" href=\"/assets/x.css\"></head><body><div id=\"root\"></div></body></html>",
       {""}},
      {"inline bodies in document order", "<script>a()</script><p>x</p><SCRIPT>b()</SCRIPT >", {"a()", "b()"}},
      {"'>' inside a quoted attribute does not end the tag", "<script data-x=\"a>b\" data-y='c>d'>run()</script>",
       {"run()"}},
      {"markup inside a script is text", "<script>if (a < b) document.write('<p></p>')</script>", {"if (a < b) document.write('<p></p>')"}},
      {"only a complete end tag closes", "<script>x = '</scripts>'; y = 1</script>", {"x = '</scripts>'; y = 1"}},
      {"only its own end tag closes", "<script>x = '</strong>'; y()</script>", {"x = '</strong>'; y()"}},
      {"self-closing syntax does not close a script", "<script src=a.js /></script>", {""}},
      {"line breaks read as the browser reads them", "<script>a\r\nb\rc\n</script>", {"a\nb\nc\n"}},
      {"a commented-out script is no element", "<!-- <script>old()</script> --><script>new1()</script>", {"new1()"}},
      {"script-like text in other raw-text elements", "<title><script>t</script></title><style>a{}</style>"
       "<textarea><script>u</script></textarea><script>v</script>", {"v"}},
      {"names that only begin with script are other elements", "<scripts>no</scripts><script-x>no</script-x>", {}},
      {"an unclosed script runs to the end", "<script>tail()", {"tail()"}},
      {"no scripts at all", "<html><body>plain</body></html>", {}},
  };
  // Whole vectors are compared, so the number of scripts, their order and each text must all
  // match.
  for (const ScriptCase& c : cases) EXPECT_EQ(script_texts(c.html), c.scripts) << c.name;
}

// What the openssl command-line tool gives for the same text.
std::string openssl_expression(const std::string& text) {
  // mkstemp overwrites the trailing XXXXXX in place, so the path must be a writable array rather
  // than a string literal.
  char path[] = "/tmp/torvi-html-scripts-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "mkstemp failed";
  FILE* file = fdopen(fd, "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  // The binary digest is piped straight into base64, and -A keeps the encoded text on a single
  // line.
  const std::string command = "openssl dgst -sha256 -binary " + std::string(path) + " | openssl base64 -A";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) pclose(pipe);
  std::remove(path);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return "'sha256-" + out + "'";
}

TEST(HtmlScripts, ExpressionIsSha256InBase64BetweenQuotes) {
  EXPECT_EQ(sha256_source_expression(std::string_view()), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  for (const std::string& text : std::vector<std::string>{"abc", "console.log(1)\n", std::string(1000, 'x')}) {
    const std::string expression = sha256_source_expression(text);
    // A 32-byte digest encodes to 44 base64 characters, and the quotes and "sha256-" prefix add 9
    // more, giving 53.
    EXPECT_EQ(expression.size(), 53u);
    EXPECT_EQ(expression, openssl_expression(text)) << text.substr(0, 20);
  }
}

}  // namespace
