// Content types by leading bytes, then by the requested path's extension.
#include "framework/serving/content_type.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>

#include <string>
#include <vector>

namespace {

using framework::serving::content_type_for;
using namespace std::string_literals;

// One expectation: the body's leading bytes, the requested path, and the content type
// content_type_for must return for them.
struct TypeCase {
  std::string body;
  std::string path;
  std::string type;
};

// Views the string's own storage as bytes without copying, so the span is valid only while the
// string lives; every call below passes a case member or a temporary that outlives the
// content_type_for call.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The length is given so exactly these 8 bytes are kept; the third case below drops the last one
// to show that a partial signature falls through to the extension.
const std::string k_png_signature("\x89PNG\r\n\x1a\n", 8);

TEST(ContentType, SignaturesDecideBeforeTheExtension) {
  const std::vector<TypeCase> cases = {
      {k_png_signature + "rest", "/assets/logo.png", "image/png"},
      {k_png_signature, "/assets/logo.js", "image/png"},
      {"\x89PNG\r\n\x1a", "/x.bin", "application/octet-stream"},  // one byte short of the signature
      {"\xff\xd8\xff\xe0", "/a", "image/jpeg"},
      {"GIF89a....", "/a", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "/a", "image/webp"},
      {"RIFF\x10\0\0\0WAVEfmt "s, "/a", "audio/wav"},
      {std::string("\0\0\x01\0", 4), "/favicon.ico", "image/vnd.microsoft.icon"},
      {std::string("\0\0\0\x18" "ftypisom", 12), "/a", "video/mp4"},
      {"wOF2....", "/f.woff2", "font/woff2"},
      {"%PDF-1.7", "/a", "application/pdf"},
      {"PK\x03\x04....", "/a.txt", "application/zip"},
      {"\x1f\x8b\x08", "/a", "application/gzip"},
      {"<?xml version=\"1.0\"?><svg/>", "/a.xml", "text/xml"},
      {"#!/bin/sh\necho", "/run", "text/x-shellscript"},
  };
  // The path is printed on failure rather than the body, since several bodies are not printable
  // text.
  for (const TypeCase& c : cases) EXPECT_EQ(content_type_for(bytes(c.body), c.path), c.type) << c.path;
}

TEST(ContentType, HtmlIsRecognisedByItsOpeningTag) {
  const std::vector<TypeCase> cases = {
      {"<!DOCTYPE html>\n<html>", "/index.js", "text/html"},
      {"<!doctype html>", "/a.css", "text/html"},
      {" \t\r\n\f<html lang=\"en\">", "/a.css", "text/html"},
      {"<HEAD>", "/a.js", "text/html"},
      {"<p>", "/a.js", "text/html"},
      {"<b class=x>", "/a.js", "text/html"},
      {"<!-- note -->", "/a.js", "text/html"},
      // The tag must end with a blank or ">": these are not HTML openers.
      {"<!--note-->", "/a.js", "text/javascript"},
      {"<html\n>", "/a.js", "text/javascript"},
      {"<abbr>", "/a.css", "text/css"},
      {"<bold>", "/a.css", "text/css"},
      {"<html", "/a.css", "text/css"},
      {"x<html>", "/a.css", "text/css"},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(content_type_for(bytes(c.body), c.path), c.type) << c.body;
}

TEST(ContentType, EveryHtmlOpenerInAnyCaseAndUnderAnyLocale) {
  const char* openers[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
                           "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
  // A locale whose upper case of "i" is not "I" must not change the answer.
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  // The text setlocale returns may be overwritten by the next setlocale call, so it is copied
  // before the loop switches locales and is used to restore the locale at the end.
  std::string previous = saved != nullptr ? saved : "C";
  for (const char* locale : {"C", "tr_TR.UTF-8"}) {
    // A missing locale fails the test instead of being skipped, so the second pass cannot pass
    // without really running under that locale.
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale << " (scripts/install-deps.sh generates it)";
    for (const char* opener : openers) {
      std::string lower(opener);
      // The cast keeps bytes above 127 from reaching std::tolower as negative values, which it
      // does not accept.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const std::string& text : {std::string(opener), lower}) {
        // An opener counts only when a blank or ">" follows it, so " x" and ">" are the two
        // accepted endings, while "x>" below makes a longer tag name that falls back to the .js
        // extension.
        EXPECT_EQ(content_type_for(bytes(text + " x"), "/a.js"), "text/html") << text << " in " << locale;
        EXPECT_EQ(content_type_for(bytes(text + ">"), "/a.js"), "text/html") << text << " in " << locale;
        // A longer tag is not the opener.
        EXPECT_EQ(content_type_for(bytes(text + "x>"), "/a.js"), "text/javascript") << text << " in " << locale;
      }
    }
  }
  // Puts back the locale saved before the loop so later tests run under it.
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(ContentType, SvgPathsAreNeverExamined) {
  EXPECT_EQ(content_type_for(bytes("<?xml version=\"1.0\"?><svg/>"), "assets/torvi.svg"), "image/svg+xml");
  // The .svg extension wins even over HTML and PNG bodies, while every other extension applies
  // only when no signature or opener matched.
  EXPECT_EQ(content_type_for(bytes("<!DOCTYPE html><html>"), "nothing.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for(bytes(k_png_signature), "a.svg"), "image/svg+xml");
}

TEST(ContentType, ExtensionTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.js", "text/javascript"},           {"a.mjs", "text/javascript"},
      {"a.css", "text/css"},                 {"a.less", "text/css"},
      {"a.sass", "text/css"},                {"a.styl", "text/css"},
      {"a.html", "text/html"},               {"a.svg", "image/svg+xml"},
      {"a.json", "application/json"},        {"a.jsonld", "application/ld+json"},
      {"a.csv", "text/csv"},                 {"a.txt", "text/plain"},
      {"a.ico", "image/vnd.microsoft.icon"}, {"a.mp4", "video/mp4"},
      {"a.rtf", "application/rtf"},          {"a.bin", "application/octet-stream"},
      {"a.png", "text/html"},                {"assets/a.tar.gz", "text/html"},
      {"a.JS", "text/html"},                 {"js", "text/javascript"},  // no ".": the whole path
      {"a.b/js", "text/html"},               {"", "text/html"},
  };
  // Every path gets the same body, which matches no signature or HTML opener, so only the
  // extension decides; png, gz and the upper-case JS are not in the table and give text/html, and
  // "js" with no dot is read whole.
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(bytes("plain words"), path), type) << path;
}

}  // namespace
