#pragma once
// The camera-list worker: turns a list of live cameras into the marker JSON
// for the map and hands it over in parts, then downloads the thumbnails of
// the cameras the list shows, draws each as an 80 x 45 picture and hands it
// over by its index.
//
// Who touches what: the worker takes a copy of the cameras (without their
// pictures) when it is created, on the main thread, and works only on that
// copy. It draws each thumbnail into its copy's picture; the hand-over, which
// runs on the main thread while the worker waits, moves that picture into
// the list's record and then calls the thumbnail procedure. So only the main
// thread ever reads or writes the list and its records' pictures, and the
// list may be painted, or even made anew, while a run is in progress: a
// picture goes only to a record at its index with the same stream URL and
// thumbnail address, else it is dropped.
//
// Which thumbnails: those of the rows in view, as WantRows last said (until
// it is first called, the first ThumbnailsAtStart rows), then up to
// ThumbnailsAhead rows after them and as many before, never the whole list.
// Each camera's thumbnail is tried once per run, in that order, the newest
// wish first; between wishes the worker waits.
//
// A run is busy (Busy(), BusyChanged) until its markers are handed over and
// every thumbnail wanted has been tried. It ends on a failure (logged as
// "TRtspMeCamList.DoNow"), at once for an empty list, once every camera's
// thumbnail has been tried, and early once AppClosing is set (tested before
// each thumbnail and after each download, and at least every 50 ms while it
// waits: no further thumbnail is requested or handed over), Cancel() is
// called or the receiver is destroyed (a running download ends within one
// poll, a waiting hand-over gives up). A thumbnail that cannot be had
// (status other than 200, no answer, not a picture, over MaxThumbnailBytes)
// gets no hand-over; the failures other than a status are logged as
// "TRtspMeCamList.GetImage" and the run goes on.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sources/LiveCamUnit.h"
#include "sources/NetSettingsUnit.h"

// Create it on the main thread, connect to finished() (the termination
// handler), then start(). It deletes itself once finished unless its owner
// deletes it first, which must Cancel() and wait() before (the destructor
// does both when the owner did not, e.g. as the worker's parent). Never
// wait for it inside one of its hand-over procedures.
class TRtspMeCamList : public QThread {
  Q_OBJECT
 public:
  // Both run on the main thread (the thread that created the worker) while
  // the worker waits, and only while Receiver lives: once it is destroyed,
  // nothing more is handed over and the run ends. The marker JSON comes in
  // Parts pieces, numbered from 0, each the marker JSON of up to
  // MarkersPerPart cameras; Index is the camera's position in the list.
  using TMarkerJsonProc = std::function<void(const QString& JsonData, int Part, int Parts)>;
  using TThumbnailProc = std::function<void(int Index)>;

  static constexpr QSize ThumbnailSize{80, 45};
  // A thumbnail's download limit.
  static constexpr qint64 MaxThumbnailBytes = 8ll * 1024 * 1024;
  static constexpr int MarkersPerPart = 5000;
  static constexpr int ThumbnailsAtStart = 16;
  static constexpr int ThumbnailsAhead = 8;

  // Copies List's cameras. List must outlive the run (LiveCamList does).
  TRtspMeCamList(QObject* Receiver, TMarkerJsonProc OnMarkerJson, TThumbnailProc OnThumbnail,
                 TLiveCamList& List = LiveCamList);
  ~TRtspMeCamList() override;

  // Makes the run end: the download ends, nothing more is handed over.
  void Cancel();
  // The rows First to Last (inclusive) are in view: their thumbnails come
  // next; none for a Last below 0 or First. Any thread.
  void WantRows(int First, int Last);
  // Whether the run still has markers or wanted thumbnails to hand over.
  bool Busy() const { return FBusy; }

 signals:
  // Busy() may have changed (read it for the state now); emitted from the
  // worker's thread or WantRows' caller's.
  void BusyChanged();

 protected:
  void run() override;

 private:
  void DoNow();
  // The next camera whose thumbnail is wanted and not yet tried, marked as
  // tried; -1 once the run should end. Waits while nothing is wanted.
  int NextThumbnail();
  // The first wanted camera not yet tried, or -1. FLock held.
  int FirstWanted() const;
  // Sets Busy() from the state, FLock held; whether it changed.
  bool UpdateBusy();
  bool Ending() const;
  // Draws Rec's thumbnail (the worker's copy) into Rec.Thumbnail.
  bool GetImage(TLiveCamRec& Rec);
  bool HandOverMarkers();
  bool HandOverThumbnail(int Index);
  // Runs Proc on the main thread while the worker waits, unless the run
  // was cancelled or the receiver is gone (which cancels it); true when Proc
  // ran and the run goes on.
  bool HandOver(const std::function<void()>& Proc);

  TNetSettings FNet;                  // the main thread's, when it was made
  TLiveCamList FCams;                 // the worker's copy
  TLiveCamList& FList;                // touched only in hand-overs
  QPointer<QObject> FReceiver;        // read on the main thread only
  TMarkerJsonProc FOnMarkerJson;
  TThumbnailProc FOnThumbnail;
  std::atomic<bool> FCancelled{false};
  std::atomic<bool> FBusy{true};

  // The wish and what has been tried, under FLock.
  mutable std::mutex FLock;
  std::condition_variable FWake;
  int FWantFirst = 0, FWantLast = ThumbnailsAtStart - 1;
  bool FMarkersDone = false;
  bool FInFlight = false;  // a thumbnail between its wish and its hand-over
  std::vector<bool> FTried;
  size_t FTriedCount = 0;
};
