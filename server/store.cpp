// store.cpp - ranking, the name rules and the atomic score file.
#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tv_server {

namespace {

const char kHeader[] = "TAMVEX-SCORES 1";
const std::vector<Entry> kEmpty;

// A decimal number of 1..9 digits; false otherwise.
bool ParseCount(const std::string& s, int* out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > NAME_MAX || name.back() == ' ') return false;
  for (char c : name) {
    if (c < 32 || c > 126 || c == '{') return false;
  }
  return true;
}

bool ValidId(const std::string& id) {
  if (id.size() != ID_DIGITS) return false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool Store::Submit(int game, int level, const Entry& entry) {
  if (game < 1 || game > 9999 || level < 1 || level > MAX_LEVELS || entry.score <= 0 || entry.events < 0 ||
      !ValidId(entry.id) || !ValidName(entry.name)) {
    return false;
  }
  if (!m_games.count(game) && int(m_games.size()) >= MAX_GAMES) return false;
  bool changed = Rename(game, entry.id, entry.name);
  std::vector<Entry>& table = m_games[game][level];
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->id != entry.id) continue;
    if (entry.score <= it->score) return changed;
    table.erase(it);
    break;
  }
  auto at = table.begin();
  while (at != table.end() && at->score >= entry.score) ++at;
  if (at - table.begin() >= MAX_ENTRIES) return changed;
  table.insert(at, entry);
  if (int(table.size()) > MAX_ENTRIES) table.resize(MAX_ENTRIES);
  return true;
}

bool Store::Rename(int game, const std::string& id, const std::string& name) {
  auto g = m_games.find(game);
  if (g == m_games.end() || !ValidName(name)) return false;
  bool changed = false;
  for (auto& level : g->second) {
    for (Entry& e : level.second) {
      if (e.id == id && e.name != name) {
        e.name = name;
        changed = true;
      }
    }
  }
  return changed;
}

const std::vector<Entry>& Store::Table(int game, int level) const {
  auto g = m_games.find(game);
  if (g == m_games.end()) return kEmpty;
  auto l = g->second.find(level);
  return l == g->second.end() ? kEmpty : l->second;
}

int Store::Load(const std::string& path) {
  m_games.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return access(path.c_str(), F_OK) == 0 ? -1 : 0;
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return -1;
  int skipped = 0;
  size_t bytes = line.size();
  while (std::getline(in, line)) {
    bytes += line.size() + 1;
    if (bytes > MAX_FILE_BYTES) return skipped + 1;
    std::istringstream fields(line);
    std::string tag, game, level, score, events, id;
    Entry e;
    int g = 0, l = 0;
    if (!(fields >> tag >> game >> level >> score >> events >> id) || tag != "E" || !ParseCount(game, &g) ||
        !ParseCount(level, &l) || !ParseCount(score, &e.score) || !ParseCount(events, &e.events)) {
      ++skipped;
      continue;
    }
    e.id = id;
    std::getline(fields, e.name);
    if (!e.name.empty() && e.name[0] == ' ') e.name.erase(0, 1);
    if (!Submit(g, l, e)) ++skipped;
  }
  return skipped;
}

bool Store::Save(const std::string& path) const {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& g : m_games) {
    for (const auto& l : g.second) {
      for (const Entry& e : l.second) {
        text += "E " + std::to_string(g.first) + " " + std::to_string(l.first) + " " + std::to_string(e.score) + " " +
                std::to_string(e.events) + " " + e.id + " " + e.name + "\n";
      }
    }
  }
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace tv_server
