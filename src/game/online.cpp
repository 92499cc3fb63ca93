// online.cpp - the game's side of the online scoreboard: sending the scores,
// building the request, following it and taking in the reply.
//
// At most one submission is under way (bb_kivo_KIVO_CanSend 0 until its
// completion); a trigger meanwhile is dropped. Requests go only to the
// configured scores server (bb_kivo_ScoresHost, scores/online.h). The
// requests made here are owned here and freed once they are over and a newer
// one has replaced them. Each completed submission starts a round of replay
// uploads (game/uploads.h). Main thread only.
#include <algorithm>
#include <memory>
#include <vector>

#include "game/mygame.h"
#include "game/uploads.h"
#include "net/http.h"
#include "scores/nameentry.h"
#include "scores/online.h"
#include "toolkit/kivo_globals.h"

namespace {

const bbString kNoName = u"Enter Name   ";    // bb_kivo_MyName before a name is chosen
const bbString kReplyTag = u"OnlineScores";   // a reply with online tables begins so
const bbString kUnderWay = u"N/A";            // bb_kivo_KIVO_WebReceived while waiting

// Every request made here; those over and replaced are freed at the next send,
// the rest at exit, even in flight (a request may go at any time: net/http.h).
std::vector<std::unique_ptr<c_HttpRequest>>& Requests() {
  static std::vector<std::unique_ptr<c_HttpRequest>> requests;
  return requests;
}

// Whether url names the configured scores server (same domain and port).
bool IsScoresServer(const bbString& url) {
  const bbString host = bb_kivo_ScoresHost();
  if (host.empty()) return false;
  c_Url wanted, asked;
  wanted.m_new(u"http://" + host + u"/", u"http", 80);
  asked.m_new(url, u"http", 80);
  return asked.m_scheme == u"http" && asked.m_username.empty() && asked.m_domain == wanted.m_domain &&
         asked.m_port == wanted.m_port;
}

}  // namespace

// The game is the owner of every request made here (there is one game at a
// time); requests still in flight must not call it once it is gone.
c_MyGame::~c_MyGame() {
  for (const auto& r : Requests()) r->p_SetOwner(nullptr);
}

// The scrambler keyword the game installs at start-up; the server uses the same.
bbString bb_game_ScoresKeyword() { return bb_kivo_DefaultKeyword(); }

int c_MyGame::p_SendScores(int mode) {
  if (bb_kivo_KIVO_AllowName == 0 || bb_kivo_KIVO_CanSend != 1) return 0;
  if (bb_kivo_MyName() == kNoName || bb_kivo_ScoresHost().empty()) return 0;
  bb_kivo_KIVO_CanSend = 0;
  const bbString payload = bb_kivo_Scramble(bb_kivo_ScoresPayload(mode));
  p_GetURL(bb_kivo_ScoresURL(), payload, 1);
  return 0;
}

int c_MyGame::p_GetURL(const bbString& url, const bbString& payload, int escape) {
  const bbString full = url + (escape == 1 ? bb_kivo_EscapePayload(payload) : payload);
  if (!IsScoresServer(full)) {
    bb_kivo_KIVO_CanSend = 1;
    return 0;
  }
  auto& requests = Requests();
  requests.erase(std::remove_if(requests.begin(), requests.end(),
                                [](const std::unique_ptr<c_HttpRequest>& r) { return r->p_IsOver() && !r->p_IsBusy(); }),
                 requests.end());
  requests.push_back(std::make_unique<c_HttpRequest>());
  m_request = requests.back()->m_new2(u"GET", full, this);
  bb_kivo_KIVO_WebQueue = 1;
  bb_kivo_KIVO_WebReceived = kUnderWay;
  m_request->p_Send();
  return 0;
}

int c_MyGame::p_ManageOnline(const bbString& reply) { return bb_kivo_ReadOnlineScores(reply); }

int c_MyGame::p_OnHttpRequestComplete(c_HttpRequest* request) {
  const bbString response = request->p_ResponseText();
  if (request == m_request) {
    bb_kivo_KIVO_WebQueue = 2;
    bb_kivo_KIVO_WebReceived = response;
  }
  bb_kivo_KIVO_CanSend = 1;
  if (response.compare(0, kReplyTag.size(), kReplyTag) == 0) p_ManageOnline(response);
  // The scores are a claim until the server has played the games: send it the replays.
  if (request == m_request) bb_upload_AfterSubmission();
  return 0;
}
