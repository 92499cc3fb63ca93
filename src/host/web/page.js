// The game's page: starts tamvex.js with the command line the address asks
// for, keeps the record and replays/ in the browser's storage, and prints
// what the game prints to the console.
//   /play/               the game; its scores go to the server that served the page
//   /play/?replay=URL    plays the replay at URL (same origin), then prints
//                        the same verdict line as `tamvex --verify-replay`
'use strict';
(function () {
  const params = new URLSearchParams(window.location.search);
  const replayUrl = params.get('replay');
  const status = document.getElementById('status');
  const canvas = document.getElementById('canvas');
  const args = ['--scores-server', window.location.host];
  // What is kept across visits: the record (./.velmorstate) and ./replays/.
  const persistDir = '/persist';

  function say(text) { if (status) status.textContent = text; }

  // Copies the in-memory files to IndexedDB, at most one copy under way and
  // one more asked for behind it.
  let syncing = false, again = false;
  function persist() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      if (err) console.error('tamvex: could not keep the files: ' + err);
      syncing = false;
      if (again) { again = false; persist(); }
    });
  }

  function mountStorage() {
    FS.mkdir(persistDir);
    FS.mount(IDBFS, {}, persistDir);
    FS.chdir(persistDir);
    Module.addRunDependency('idbfs');
    FS.syncfs(true, function (err) {
      if (err) console.error('tamvex: could not read the kept files: ' + err);
      Module.removeRunDependency('idbfs');
    });
  }

  function fetchReplay() {
    // The replay runs from memory: a watched game files nothing.
    const name = (replayUrl.split('?')[0].split('/').pop() || 'replay.tvr').replace(/[^A-Za-z0-9._-]/g, '_');
    const path = '/tmp/' + name;
    Module.addRunDependency('replay');
    fetch(replayUrl, { credentials: 'same-origin' }).then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.arrayBuffer();
    }).then(function (bytes) {
      FS.writeFile(path, new Uint8Array(bytes));
    }).catch(function (e) {
      console.error('tamvex: ' + replayUrl + ': ' + e.message);
    }).finally(function () {
      Module.removeRunDependency('replay');
    });
    args.push('--replay', path);
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    tamvexPersist: persist,
    preRun: [function () {
      mountStorage();
      if (replayUrl) fetchReplay();
    }],
    setStatus: function (text) { say(text || ''); },
    onRuntimeInitialized: function () { say(''); canvas.focus(); },
  };
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && window.FS) persist();
  });
})();
