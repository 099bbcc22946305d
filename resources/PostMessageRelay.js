// The program's end of the page call, in a script world of its own that the
// page's scripts cannot enter: only this script holds the web channel (its
// transport exists in this world alone) and this web view's token.
// Each string the page posts arrives here synchronously, in order, and is
// checked before anything is sent: a string longer than the program takes is
// never sent, only its length, so the program logs the refusal without ever
// reading the string.
// The program decodes whatever the channel brings it, so the strings it has
// not yet taken (sent and not yet answered, or waiting for the channel to
// come up) are bounded by count and characters: a string past either bound
// is dropped, and the drops are told in one word that carries their count.
(function () {
  if (window.__quorvaneRelay) return;
  window.__quorvaneRelay = true;
  var token = '__QUORVANE_TOKEN__';
  var limit = __QUORVANE_MAX_LENGTH__;
  var maxHeld = __QUORVANE_MAX_HELD__;
  var maxHeldChars = __QUORVANE_MAX_HELD_CHARS__;
  var host = null;

  var pending = [];  // strings posted before the channel is up, oldest first
  var held = 0;      // strings not yet taken by the program, pending ones included
  var heldChars = 0;
  var send = function (text) {
    // Answered or failed, the string is no longer held.
    var taken = function () {
      held--;
      heldChars -= text.length;
    };
    host.post(token, text).then(taken, taken);
  };

  // One word of drops is on its way at a time, told once the page's script
  // has run to its end, so that a burst of drops costs the program one word
  // with its count; drops made meanwhile are told after the program answers.
  var dropped = 0;
  var tellingDrops = false;
  var tellDrops = function () {
    if (tellingDrops || !host || dropped === 0) return;
    tellingDrops = true;
    Promise.resolve().then(function () {
      var count = dropped;
      dropped = 0;
      var told = function () {
        tellingDrops = false;
        tellDrops();
      };
      host.dropped(token, count).then(told, told);
    });
  };
  var hold = function (text) {
    if (held >= maxHeld || heldChars + text.length > maxHeldChars) {
      dropped++;
      tellDrops();
      return;
    }
    held++;
    heldChars += text.length;
    if (host) send(text); else pending.push(text);
  };

  // One word of a refusal is on its way at a time: refusals made meanwhile
  // (or before the channel is up) are told in one more word when the program
  // has answered, so a page that keeps posting long strings costs the program
  // one small call per answer.
  var refusing = false;
  var refusedMeanwhile = 0;  // the length of the last string refused meanwhile
  var refuse = function (length) {
    if (refusing || !host) { refusedMeanwhile = length; return; }
    refusing = true;
    var answered = function () {
      refusing = false;
      var next = refusedMeanwhile;
      refusedMeanwhile = 0;
      if (next) refuse(next);
    };
    host.refused(token, length).then(answered, answered);
  };

  window.addEventListener('quorvane-post', function (event) {
    var detail = event.detail;
    if (typeof detail === 'string') {
      if (detail.length > limit) refuse(detail.length); else hold(detail);
    } else if (typeof detail === 'number' && detail > limit && detail <= Number.MAX_SAFE_INTEGER) {
      refuse(Math.floor(detail));  // the page call's word for a string it did not hand over
    }
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.quorvaneHost;
    for (var i = 0; i < pending.length; i++) send(pending[i]);
    pending = [];
    tellDrops();
    var refusedEarlier = refusedMeanwhile;
    refusedMeanwhile = 0;
    if (refusedEarlier) refuse(refusedEarlier);
  });
})();
