// uploads.h - sending the replays of the player's best games to the scores
// server, which plays them again and ranks only the scores they prove.
//
// After each scores submission has completed (game/online.cpp), the game
// works through each difficulty's best game of the current replay format in
// the recording folder (bb_replay_BestGames) that the server has not yet
// settled:
//   - not sent in this run: POST /api/replays with the file as the body
//     (application/octet-stream, every byte as it is). The server answers
//     202 with {"id": "<SHA-256 of the bytes>", "status": "queued"};
//   - sent: GET /api/replays/<id>, whose "status" is "queued", "verified"
//     or "rejected". A verified or rejected replay is settled: its id goes
//     into <folder>/confirmed.txt ("<id> verified" or "<id> rejected", one
//     a line) and it is not sent again. A 404 for the id means the server
//     does not hold it: it is sent again at the next submission.
// Requests go one at a time, each started by the previous one's completion,
// so none holds a frame. A request that fails (no connection, a status
// other than those above) ends the round: the rest wait for the next
// submission. A POST answered 404 means the server has no such route:
// nothing more is sent until the game is started again. A file larger than
// UPLOAD_MAX_BYTES is not sent.
//
// Main thread only. bb_upload_Reset() restores this module's state (tests).
#pragma once

#include <string>
#include <vector>

#include "game/verify.h"

enum : int {
  UPLOAD_MAX_BYTES = VERIFY_MAX_BYTES,  // the most a server's verifier reads: a larger file is refused unread
};

// Starts a round of uploads to the scores server (bb_kivo_ScoresHost) unless
// one is under way, the server has no route for them, or no host is set.
void bb_upload_AfterSubmission();
// True while a request of a round is in flight.
bool bb_upload_Busy();
// True once the server has answered a POST with 404 (until bb_upload_Reset).
bool bb_upload_RouteMissing();
// Ids settled by the server, read from <folder>/confirmed.txt.
std::vector<std::string> bb_upload_Settled(const std::string& folder);
// Forgets every request and what was sent (requests in flight are dropped).
void bb_upload_Reset();
