// page.cpp - the leaderboard page (static HTML, no script) and its JSON.
//
// Colours come from /palette.css, which the asset generator writes from the
// game's palette as CSS variables; the page only names those variables.
#include "service.h"

namespace tv_server {

namespace {

const char* const kDifficulty[] = {"Easy", "Normal", "Hard"};

std::string Html(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 32) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

std::string DifficultyName(size_t level) {
  return level >= 1 && level <= 3 ? kDifficulty[level - 1] : "Level " + std::to_string(level);
}

const char kStyle[] =
    "*{box-sizing:border-box}"
    "body{margin:0;font:16px/1.4 system-ui,sans-serif;background:var(--sky-top);color:var(--cream)}"
    "header{text-align:center;padding:1rem;background:linear-gradient(var(--sky-top),var(--sky-mid))}"
    "header img{max-width:min(90vw,420px);height:auto}"
    "h1{margin:.3rem 0;font-size:1.6rem;color:var(--yellow)}"
    "main{display:grid;grid-template-columns:repeat(auto-fit,minmax(17rem,1fr));gap:1rem;padding:1rem;"
    "max-width:70rem;margin:auto}"
    "section{background:var(--outline);border:3px solid var(--teal);border-radius:12px;padding:.5rem 1rem}"
    "h2{margin:.3rem 0;color:var(--orange-light)}"
    "table{width:100%;border-collapse:collapse}"
    "td{padding:.2rem .3rem;border-bottom:1px solid var(--shadow)}"
    "td.r{color:var(--teal-light);width:2.5rem}td.s{text-align:right;color:var(--yellow-light)}"
    "td.n{white-space:pre;overflow-wrap:anywhere}"
    "p.none{color:var(--steel)}";

}  // namespace

std::string BoardPage(int game, const std::vector<std::vector<Entry>>& tables, bool haveLogo) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>Tam Vex scores</title><link rel=\"stylesheet\" href=\"/palette.css\"><style>";
  page += kStyle;
  page += "</style></head><body><header>";
  if (haveLogo) page += "<img src=\"/logo.png\" alt=\"Tam Vex\" width=\"420\" height=\"210\">";
  page += "<h1>Best scores</h1></header><main>\n";
  for (size_t r = 1; r <= tables.size(); ++r) {
    page += "<section id=\"difficulty-" + std::to_string(r) + "\"><h2>" + DifficultyName(r) + "</h2>";
    if (tables[r - 1].empty()) {
      page += "<p class=\"none\">No scores yet.</p>";
    } else {
      page += "<table>";
      int place = 0;
      for (const Entry& e : tables[r - 1]) {
        page += "<tr><td class=\"r\">" + std::to_string(++place) + "</td><td class=\"n\">" + Html(e.name) +
                "</td><td class=\"s\">" + std::to_string(e.score) + "</td></tr>";
      }
      page += "</table>";
    }
    page += "</section>\n";
  }
  page += "</main><footer hidden data-game=\"" + std::to_string(game) + "\"></footer></body></html>\n";
  return page;
}

std::string BoardJson(int game, int level, const std::vector<Entry>& table) {
  std::string json = "{\"game\":" + std::to_string(game) + ",\"difficulty\":" + std::to_string(level) + ",\"scores\":[";
  int place = 0;
  for (const Entry& e : table) {
    if (place > 0) json += ",";
    json += "{\"rank\":" + std::to_string(++place) + ",\"name\":" + Json(e.name) +
            ",\"score\":" + std::to_string(e.score) + ",\"events\":" + std::to_string(e.events) + "}";
  }
  return json + "]}\n";
}

}  // namespace tv_server
