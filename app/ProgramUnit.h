#pragma once
// The program object, the one place the program's long-lived objects are
// made, handed to whoever uses them, and freed. RunProgram makes one; tests
// make one per case.
//
// The create list, in this order; the objects are freed in its exact
// reverse (the destructor, after the one close path, Close, has run: when
// the control window's close request has not run it, the destructor does;
// then the control window's tick stops and its signals are cut, CloseDown):
//   0. the program's clock (Clock), handed to every object that counts a
//      wait: the control window's tick, the players, the Search tab's
//      controller, the periodic save
//   1. the settings (Options), read from "Quorvane.ini" in AppDir, after the
//      program folders (InitAppFolders) and with the placeholder picture
//   2. the deferred-message queue (AppMessageQueue)
//   3. the windows: the control window, the player window
//      (YoutubeVideoForm), the colour picker (ColorDialogForm) and the crop
//      and rotate tool (reached through OpenTransformTool)
//   4. the transform store (TransformHistory)          } made at start-up,
//   5. the history (History) and its list on the tab   } when the control
//   6. the camera list (LiveCamList) and its rows      } window has first
//   7. the four players and their panels' bindings      } been shown
//   8. the play menu, the Search tab's controller (its worker, records and
//      busy indicator) and the Map tab's controller (its rows and the map
//      controller, made when the tab first opens)
//   9. the upload worker (UploadRequest, RequestUpload), only when the
//      periodic save is on and the FTP login is set when the program starts
//  10. the tray icon
// Items 4 to 7 are made later than 8 to 10 (at start-up). Each object
// holds on only to objects before it in the list (the control window knows
// none: the program connects its announcements to the later ones, and
// CloseDown cuts them before they go), so the reverse frees every user
// before what it uses.
// Main thread only.

#include <QObject>
#include <array>
#include <memory>

#include "core/AppMessageUnit.h"
#include "core/ClockUnit.h"
#include "core/DateTimeUnit.h"
#include "players/LayoutUnit.h"

class TColorDialogForm;
struct TLiveCamRec;
class TFTPClass;
class THistory;
class TMainForm;
class TMapTabCtrl;
class TPlayMenu;
class TSearchCtrl;
class TLayoutStore;
class TTour;
class TPlayerPanelBinding;
class TReloadPacer;
class TTransformHistory;
class TTransformSettingForm;
class TTrayIconWin;
class TYoutubeCtrl;
class TYoutubeVideoForm;

// The program's history while it exists (the program sets it).
extern THistory* History;

// Which windows besides the control window a program makes (tests leave
// some out).
struct TProgramWindows {
  bool PlayerWindow = true;
  bool ColorDialog = true;
  bool TransformTool = true;
};

class TProgram : public QObject {
 public:
  explicit TProgram(TProgramWindows Windows = {});
  ~TProgram() override;
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // The time every wait of the program counts in (a test moves it on).
  TProgramClock& Clock() { return FClock; }
  TMainForm* MainForm() const { return FMainForm.get(); }
  TYoutubeVideoForm* PlayerWindow() const { return FPlayerWindow.get(); }
  // Player Index (1..the layout's count); nullptr before start-up and
  // beyond the layout.
  TYoutubeCtrl* Player(int Index) const;
  // The wall's layout: the player window shows its cells, the control
  // window their controls, the play menu their items; players are made for
  // new cells (with what they showed last) and freed beyond the layout
  // (what they showed is kept in the settings).
  const TLayout& Layout() const { return *FLayout; }
  void SetLayout(const TLayout& Layout);
  // The saved layouts (made at start-up with the other stores).
  TLayoutStore* LayoutStore() const { return FLayoutStore.get(); }
  // Keeps the layout in use with every cell's content (address, volume,
  // mute, direct view) under Name, replacing one of that name; false (and
  // logged) when it cannot be kept.
  bool SaveLayoutAs(const QString& Name);
  // The saved layout Name: its layout, and every cell loads what it showed
  // (a cell that showed nothing is reset); false when there is none.
  bool RecallLayout(const QString& Name);
  // The wall's tour (made at start-up): through a saved layout's addresses,
  // or the cameras chosen in the Map tab's list (all of them when none is).
  TTour* Tour() const { return FTour; }
  bool TourSavedLayout(const QString& Name);
  // Cell 0: the whole wall.
  bool TourCameraList(int Cell = 0);
  THistory* HistoryStore() const { return FHistory.get(); }
  TPlayMenu* PlayMenu() const { return FPlayMenu; }
  TSearchCtrl* Search() const { return FSearch; }
  TMapTabCtrl* MapTab() const { return FMapTab; }
  TTrayIconWin* TrayIcon() const { return FTrayIcon.get(); }

  // Start-up, run by the control window's OnShown: the stores, the camera
  // list's fetch started (it goes on beside the rest), the player window
  // shown, the players and the search's busy indicator. A failure is logged under
  // "TMainForm.OnShown" and ends the step it happened in.
  void StartUp();
  // True from StartUp until the camera list fetched then is taken over or
  // has failed.
  bool CamListPending() const { return FCamListPending; }
  // The one close path (the control window's close request, or the
  // destructor when none came): sets AppClosing and saves, once.
  void Close();
  // Close's saving: every player saved and its web view freed, the window
  // positions, the map centre, the settings, the history and the transform
  // store saved. The first failure silently ends these steps.
  void SaveAll();
  // From the control window's tick: posts the periodic picture save when
  // it is due.
  void CheckAutoSave();
  // Plays Address (a video ID, a URL or a camera address, as typed) in the
  // first player without content, player 1 when all play; a player whose
  // last video is still to be restored counts as playing. Returns the
  // player's number, 0 before start-up.
  int OpenAddress(const QString& Address);

 private:
  void AutoSaveTick(PAppMessage AppMessage);
  // Player N made with its inputs.
  void MakePlayer(int N);
  // What SetLayout (or the player window's own choice) leads to.
  void ApplyLayout(const TLayout& Layout);
  // The fetched camera list taken over (deferred receiver).
  void CamListArrived(PAppMessage AppMessage);

  // 0.-3.
  TProgramClock FClock;
  std::unique_ptr<TAppMessageQueue> FQueue;
  std::unique_ptr<TMainForm> FMainForm;
  std::unique_ptr<TYoutubeVideoForm> FPlayerWindow;
  std::unique_ptr<TColorDialogForm> FColorDialog;
  std::unique_ptr<TTransformSettingForm> FTransformTool;
  // 4.-7.
  std::unique_ptr<TTransformHistory> FTransformHistory;
  std::unique_ptr<THistory> FHistory;
  std::unique_ptr<TLayoutStore> FLayoutStore;
  std::unique_ptr<TReloadPacer> FPacer;  // the wall's own reloads, spread
  std::array<std::unique_ptr<TYoutubeCtrl>, MaxCells> FPlayers;
  std::array<std::unique_ptr<TPlayerPanelBinding>, MaxCells> FBindings;  // each player's panel or row
  const TLayout* FLayout = &DefaultLayout();
  bool FStarted = false;  // start-up has made the players
  TTour* FTour = nullptr;  // (a child of the program, made at start-up)
  // 6. The camera list as fetched, until CamListArrived takes it.
  std::shared_ptr<std::vector<std::unique_ptr<TLiveCamRec>>> FFetchedCamList;
  bool FCamListPending = false;
  // 8. (children of the control window, freed by the program)
  TPlayMenu* FPlayMenu = nullptr;
  TSearchCtrl* FSearch = nullptr;
  TMapTabCtrl* FMapTab = nullptr;
  // 9. (a child of the control window, freed by the program)
  TFTPClass* FUpload = nullptr;
  TDateTime FNextUploadTime;
  // 10.
  std::unique_ptr<TTrayIconWin> FTrayIcon;
  bool FClosed = false;
};
