// page.cpp - the leaderboard page (static HTML, no script, no inline
// style, so a strict content security policy holds), its style sheet and
// its JSON.
//
// Colours come from /palette.css, which the asset generator writes from the
// game's palette as CSS variables; the page's own sheet, linked first, gives
// every variable a fallback so the page keeps its layout without the assets.
// Scores are grouped by thousands in tabular digits in a column wide enough
// for nine digits; a long name is cut with an ellipsis, so no text leaves
// its card from a 390 px phone to a desktop. A last narrow column carries
// the verified mark and the replay's links (the file, and watching it in the
// browser build when that is served).
#include "page.h"

#include <cstdio>

#include "webgame.h"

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
    } else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned char>(c));  // always plain ASCII out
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
    ":root{--sky-top:#1d2b53;--sky-mid:#2b3f7a;--cream:#fff1e8;--yellow:#ffec27;--outline:#1a1c2c;"
    "--teal:#29adff;--orange-light:#ffa300;--shadow:#000;--teal-light:#7fd4ff;--yellow-light:#fff6a0;"
    "--steel:#9aa0b4}"
    "*{box-sizing:border-box}"
    "body{margin:0;font:16px/1.4 system-ui,sans-serif;background:var(--sky-top);color:var(--cream)}"
    "header{text-align:center;padding:1rem;background:linear-gradient(var(--sky-top),var(--sky-mid))}"
    "header img{max-width:min(90vw,420px);height:auto}"
    "h1{margin:.3rem 0;font-size:1.6rem;color:var(--yellow)}"
    "main{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,18rem),1fr));gap:1rem;padding:1rem;"
    "max-width:70rem;margin:auto}"
    "section{min-width:0;background:var(--outline);border:3px solid var(--teal);border-radius:12px;"
    "padding:.5rem .75rem;overflow:hidden}"
    "h2{margin:.3rem 0;color:var(--orange-light)}"
    "table{width:100%;border-collapse:collapse;table-layout:fixed}"
    "td{padding:.2rem .3rem;border-bottom:1px solid var(--shadow)}"
    "col.r{width:2.6rem}col.s{width:7.6rem}"
    "td.r{color:var(--teal-light);font-variant-numeric:tabular-nums}"
    "td.s{text-align:right;color:var(--yellow-light);font-variant-numeric:tabular-nums;white-space:nowrap}"
    "td.n{white-space:pre;overflow:hidden;text-overflow:ellipsis}"
    "col.v{width:3.4rem}"
    "td.v{white-space:nowrap;text-align:right;color:var(--teal-light)}"
    "td.v a{color:var(--yellow);text-decoration:none;margin-left:.2rem}"
    "p.none{color:var(--steel)}";

const char kMark[] = "&#10003;";    // the verified mark (a tick)
const char kFileLink[] = "&#8595;";  // the replay's file (a down arrow)
const char kWatchLink[] = "&#9654;"; // watching it (a play triangle)

// The last cell of an entry's row: its mark and its replay's links.
std::string MarkCell(const Entry& e, bool webGame) {
  std::string cell = "<td class=\"v\">";
  if (e.verified) {
    cell += std::string("<span title=\"Verified: the server played its replay again\">") + kMark + "</span>";
  }
  if (ValidHash(e.replay)) {
    const std::string file = "/api/replays/" + e.replay + ".tvr";
    cell += "<a href=\"" + file + "\" title=\"The replay file\">" + kFileLink + "</a>";
    if (webGame) {
      cell += "<a href=\"" + std::string(WEB_GAME_PATH) + "/?replay=" + file + "\" title=\"Watch it\">" + kWatchLink + "</a>";
    }
  }
  return cell + "</td>";
}

}  // namespace

std::string BoardPage(int game, const std::vector<std::vector<Entry>>& tables, bool haveLogo, bool webGame) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>Tam Vex scores</title><link rel=\"stylesheet\" href=\"/page.css\">"
      "<link rel=\"stylesheet\" href=\"/palette.css\"></head><body><header>";
  if (haveLogo) page += "<img src=\"/logo.png\" alt=\"Tam Vex\" width=\"420\" height=\"210\">";
  page += "<h1>Best scores</h1></header><main>\n";
  for (size_t r = 1; r <= tables.size(); ++r) {
    page += "<section id=\"difficulty-" + std::to_string(r) + "\"><h2>" + DifficultyName(r) + "</h2>";
    if (tables[r - 1].empty()) {
      page += "<p class=\"none\">No scores yet.</p>";
    } else {
      page += "<table><colgroup><col class=\"r\"><col><col class=\"s\"><col class=\"v\"></colgroup>";
      int place = 0;
      for (const Entry& e : tables[r - 1]) {
        page += "<tr><td class=\"r\">" + std::to_string(++place) + "</td><td class=\"n\">" + Html(e.name) +
                "</td><td class=\"s\">" + GroupDigits(e.score) + "</td>" + MarkCell(e, webGame) + "</tr>";
      }
      page += "</table>";
    }
    page += "</section>\n";
  }
  page += "</main><footer hidden data-game=\"" + std::to_string(game) + "\"></footer></body></html>\n";
  return page;
}

std::string BoardStyle() { return kStyle; }

std::string BoardJson(int game, int level, const std::vector<Entry>& table) {
  std::string json = "{\"game\":" + std::to_string(game) + ",\"difficulty\":" + std::to_string(level) + ",\"scores\":[";
  int place = 0;
  for (const Entry& e : table) {
    if (place > 0) json += ",";
    json += "{\"rank\":" + std::to_string(++place) + ",\"name\":" + Json(e.name) +
            ",\"score\":" + std::to_string(e.score) + ",\"events\":" + std::to_string(e.events) +
            ",\"verified\":" + (e.verified ? "true" : "false") +
            ",\"id\":" + (ValidHash(e.replay) ? Json(e.replay) : "null") + "}";
  }
  return json + "]}\n";
}

std::string ReplayJson(const ReplayRow& row) {
  const bool settled = row.status != "queued";
  const auto number = [settled](long long v) { return settled ? std::to_string(v) : std::string("null"); };
  std::string name = row.name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return "{\"id\":" + Json(row.id) + ",\"status\":" + Json(row.status) +
         ",\"code\":" + (settled ? Json(row.code) : "null") + ",\"reason\":" + (settled ? Json(row.reason) : "null") +
         ",\"difficulty\":" + number(row.difficulty) + ",\"score\":" + number(row.score) +
         ",\"end\":" + number(row.end) + ",\"length\":" + number(row.updates) +
         ",\"name\":" + (settled ? Json(name) : "null") + "}\n";
}

}  // namespace tv_server
