#include "app/ProgramUnit.h"

#include <QAction>
#include <QLineEdit>
#include <algorithm>

#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/MapTabCtrlUnit.h"
#include "app/PlayMenuUnit.h"
#include "app/SearchCtrlUnit.h"
#include "app/TrayIconUnit.h"
#include "app/CaptureUnit.h"
#include "app/PlayerBindingUnit.h"
#include "app/TourUnit.h"
#include "players/DirectViewUnit.h"
#include "players/TransformSettingFormUnit.h"
#include "app/VideoCtrlsUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/PlayerKeysUnit.h"
#include "players/ReloadPacerUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ResourceUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/LookupUnit.h"
#include "sources/NetSettingsUnit.h"
#include "stores/HistoryUnit.h"
#include "stores/LayoutStoreUnit.h"
#include "stores/LogUnit.h"
#include "stores/TransformHistoryUnit.h"
#include "upload/UploadUnit.h"
#include "widgets/ColorDialogFormUnit.h"
#include "widgets/OptionsPageUnit.h"

THistory* History = nullptr;

namespace {

// How long player 1's cell says what an address from outside replaced.
constexpr int ReplacedNoteMs = 6000;

QString ElidedAddress(const QString& Address) {
  constexpr int Longest = 60;
  return Address.size() > Longest ? Address.left(Longest - 3) + QStringLiteral("...") : Address;
}

}  // namespace

TProgram::TProgram(TProgramWindows Windows) {
  // The HTTP client's global set-up reads the environment and is not safe
  // beside other threads: done here, on the main thread, before any worker.
  CurlGlobalInit();
  // 1. The program folders and the browser emulation value, the settings,
  // the placeholder picture.
  InitAppFolders();
  Options = new TOptions;
  NoImageBitmap = QImage();
  LoadBitmapFromResource(QStringLiteral("NoImage"), NoImageBitmap);

  // 2. The deferred-message queue.
  FQueue = std::make_unique<TAppMessageQueue>();
  AppMessageQueue = FQueue.get();

  // 3. The windows: the control window, the player window (hidden until
  // start-up shows it), the colour picker, the crop and rotate tool (hidden
  // until a player in direct view opens it).
  FMainForm = std::make_unique<TMainForm>([this](int N) { return Player(N); }, FClock);
  if (Windows.PlayerWindow) {
    FPlayerWindow = std::make_unique<TYoutubeVideoForm>();
    YoutubeVideoForm = FPlayerWindow.get();
  }
  if (Windows.ColorDialog) {
    FColorDialog = std::make_unique<TColorDialogForm>(FMainForm.get());
    ColorDialogForm = FColorDialog.get();
  }
  if (Windows.TransformTool) {
    FTransformTool = std::make_unique<TTransformSettingForm>();
    OpenTransformTool = [Tool = FTransformTool.get()](const QString& Poster, PRtSpMeData Rec) {
      Tool->Init(Poster, Rec);
    };
  }

  // The layout in use last time (the 2 x 2 wall for a name it does not know).
  if (Options != nullptr)
    if (const TLayout* Kept = FindLayout(Options->NonUI()->Layout())) {
      FLayout = Kept;
      if (FPlayerWindow) FPlayerWindow->SetLayout(*Kept);
    }

  // 8. The play menu and the tabs' controllers.
  FPlayMenu = new TPlayMenu(FMainForm.get(), [this](int N) { return Player(N); });
  FSearch = new TSearchCtrl(FMainForm.get(), FMainForm->SearchTab(), FMainForm->AniIndicator(), FPlayMenu, FClock);
  FMapTab = new TMapTabCtrl(FMainForm.get(), FMainForm->MapTab(), FPlayMenu);
  // What the control window announces.
  TMainForm* Window = FMainForm.get();
  connect(Window, &TMainForm::StartUpDue, this, &TProgram::StartUp);
  connect(Window, &TMainForm::Ticked, this, &TProgram::CheckAutoSave);
  connect(Window, &TMainForm::Ticked, FSearch, &TSearchCtrl::CheckTimeOut);
  connect(Window, &TMainForm::CloseAsked, this, &TProgram::Close);
  connect(Window, &TMainForm::MapTabShown, FMapTab, &TMapTabCtrl::TabShown);
  connect(Window, &TMainForm::CameraListPressed, FMapTab, &TMapTabCtrl::ListView3MouseDown);
  connect(Window, &TMainForm::SearchClicked, FSearch, &TSearchCtrl::Start);
  connect(Window, &TMainForm::ClearKeywordClicked, FSearch, &TSearchCtrl::ClearKeyword);
  connect(Window, &TMainForm::SearchListPressed, FSearch, &TSearchCtrl::ListView2MouseDown);
  connect(Window, &TMainForm::SaveLayoutAsked, this, &TProgram::SaveLayoutAs);
  connect(Window, &TMainForm::RecallLayoutAsked, this, &TProgram::RecallLayout);
  connect(Window, &TMainForm::RenameLayoutAsked, this, [this](const QString& Old, const QString& New) {
    if (FLayoutStore) FLayoutStore->Rename(Old, New.trimmed());
  });
  connect(Window, &TMainForm::TourLayoutAsked, this, &TProgram::TourSavedLayout);
  connect(Window, &TMainForm::TourCamerasAsked, this, [this] { TourCameraList(0); });
  connect(Window, &TMainForm::TourCellAsked, this, [this](int N) { TourCameraList(N); });
  connect(Window, &TMainForm::StopTourAsked, this, [this] {
    if (FTour != nullptr) FTour->Stop();
  });
  connect(Window, &TMainForm::DeleteLayoutAsked, this, [this](const QString& Name) {
    if (FLayoutStore) FLayoutStore->Remove(Name);
  });
  connect(Window, &TMainForm::LayoutChosen, this, [this](const QString& Name) {
    if (const TLayout* Layout = FindLayout(Name)) SetLayout(*Layout);
  });
  if (FPlayerWindow) {
    TYoutubeVideoForm* Players = FPlayerWindow.get();
    connect(Players, &TYoutubeVideoForm::LayoutChanged, this, &TProgram::ApplyLayout);
    connect(Window, &TMainForm::PlayerSelected, Players, &TYoutubeVideoForm::MarkCell);
    // The cells behind a filled one decode nothing until they show again.
    connect(Players, &TYoutubeVideoForm::FilledCellChanged, this, [this](int Filled) {
      for (int N = 1; N <= FLayout->Count(); ++N)
        if (TYoutubeCtrl* P = Player(N)) P->SetCovered(Filled != 0 && Filled != N);
    });
  }
  // The control window and the play menu follow the layout from the start.
  ApplyLayout(*FLayout);
  connect(Window, &TMainForm::HistoryRowClicked, FPlayMenu, [Menu = FPlayMenu](PVideoRec Rec) {
    Menu->OpenForRow(Rec != nullptr ? &Rec->ID : nullptr, QStringLiteral("TMainForm.ListView1ItemClickEx"));
  });

  // 9. The upload worker, only when the periodic save is on and the FTP
  // login is set: without it nothing is uploaded in this run. Its first
  // picture is due one interval from now.
  if (Options->NonUI()->AutoSaveJpg() && !Options->FTP()->UserName().isEmpty() &&
      !Options->FTP()->Password().isEmpty()) {
    FUpload = new TFTPClass(FMainForm.get());
    RequestUpload = [] { UploadRequest = true; };
    FUpload->Start();
    FNextUploadTime = IncSecond(FClock.Now(), std::max(Options->NonUI()->FTPInterval(), 1));
  }

  // 10. Off the taskbar (when the tray can bring the windows back), the
  // tray icon.
  TMainForm* Form = FMainForm.get();
  FTrayIcon = SetUpTrayIcon(Form, [Form] { Form->TrayIconClick(); }, [Form] { Form->TrayIconDblClick(); },
                            [Form](QAction* Sender) { Form->TrayMenuClick(Sender); });
  // How the uploads go: on the FTP settings page and in the icon's tooltip.
  if (FUpload != nullptr) {
    FollowUploads(*FTrayIcon, FUpload);
    if (TOptionsPage* Page = Form->OptionsPage())
      connect(FUpload, &TFTPClass::Finished, Page,
              [Page](const TUploadResult& Result) { Page->SetUploadStatus(UploadResultText(Result)); });
  }

  // Failures that escape any handler are logged from now on.
  TApplication::LogUnhandledFailures(true);
}

TProgram::~TProgram() {
  // A program freed without a close request closes first (once), so what
  // it holds is saved; from here on everything only frees.
  Close();
  if (FMainForm) FMainForm->CloseDown();
  // 10., 9.
  FTrayIcon.reset();
  if (FUpload != nullptr) {
    // AppClosing has ended its loop and ends a transfer within one poll; a
    // main-thread call it waits for is dropped.
    RequestUpload = nullptr;
    delete FUpload;
    FUpload = nullptr;
  }
  // 8. A running search gives up; its results are never handed over. A
  // camera-list run ends before the records it reads go.
  delete FMapTab;
  FMapTab = nullptr;
  delete FSearch;
  FSearch = nullptr;
  delete FPlayMenu;
  FPlayMenu = nullptr;
  // 7.-4. The lookups still running end within one poll of their transfers
  // (AppClosing); the players they report to go after them.
  if (!WaitForLookups(1000)) LogError(QStringLiteral("TProgram"), QStringLiteral("a lookup did not end within 1 s"));
  for (auto& Binding : FBindings) Binding.reset();
  for (auto& Ctrl : FPlayers) Ctrl.reset();
  FPacer.reset();
  FFetchedCamList.reset();
  LiveCamList.clear();
  FLayoutStore.reset();
  History = nullptr;
  FHistory.reset();
  TransformHistory = nullptr;
  FTransformHistory.reset();  // saves once more
  // 3.
  OpenTransformTool = nullptr;
  FTransformTool.reset();
  ColorDialogForm = nullptr;
  FColorDialog.reset();
  YoutubeVideoForm = nullptr;
  FPlayerWindow.reset();
  FMainForm.reset();
  // 2. Queued and parked messages are freed without being called.
  if (FQueue) FQueue->Clear();
  AppMessageQueue = nullptr;
  FQueue.reset();
  // 1. The settings write the file once more.
  TOptions* Doomed = Options;
  Options = nullptr;
  delete Doomed;
  NoImageBitmap = QImage();
}

TYoutubeCtrl* TProgram::Player(int Index) const {
  return Index >= 1 && Index <= MaxCells ? FPlayers[size_t(Index - 1)].get() : nullptr;
}

void TProgram::StartUp() {
  // 4.-5. The stores, the history shown on its tab.
  try {
    FTransformHistory = std::make_unique<TTransformHistory>();
    TransformHistory = FTransformHistory.get();
    FHistory = std::make_unique<THistory>();
    History = FHistory.get();
    FLayoutStore = std::make_unique<TLayoutStore>();
    connect(FLayoutStore.get(), &TLayoutStore::Changed, FMainForm.get(),
            [this] { FMainForm->SetSavedLayouts(FLayoutStore->Names()); });
    FMainForm->SetSavedLayouts(FLayoutStore->Names());
    FMainForm->ShowHistory(FHistory.get());
  } catch (...) {
    LogException(QStringLiteral("TMainForm.OnShown"));
  }
  // 6. The camera list, fetched on a lookup thread; CamListArrived takes it
  // over (the players' locations and the Map tab then follow it).
  try {
    LogDebug(QStringLiteral("SetUkraineLiveCamList"));
    auto List = std::make_shared<TLiveCamList>();
    const QString Url = LiveCamListUrl();
    const QString CameraService = CurrentNetSettings().CameraService;
    FCamListPending = true;
    StartLookup<bool>(
        this, NewLookupCancel(), QStringLiteral("SetUkraineLiveCamList"),
        [List, Url, CameraService] { return ReadLiveCamList(Url, CameraService, *List); },
        [this, List](bool& Read) {
          FFetchedCamList = Read ? List : nullptr;
          if (!PostAppMessage(QStringLiteral("LiveCamList"), Reciever(this, &TProgram::CamListArrived), 0))
            FCamListPending = false;
        });
  } catch (...) {
    LogException(QStringLiteral("TMainForm.OnShown"));
  }
  if (YoutubeVideoForm != nullptr) YoutubeVideoForm->SetFormVisible(true);
  // 7. The players of the layout, then the search's busy indicator.
  try {
    FStarted = true;
    FPacer = std::make_unique<TReloadPacer>();
    FTour = new TTour(
        FClock, [this](int N) { return Player(N); }, [this] { return FLayout->Count(); },
        [] { return Options != nullptr ? Options->General()->TourSeconds() : 30; }, this);
    if (FPlayerWindow)
      ApplyLayout(FPlayerWindow->Layout());
    else
      ApplyLayout(*FLayout);
    // The keys and the wheel over the cells (freed with the player window;
    // it finds no player once the players have gone).
    if (FPlayerWindow) {
      auto* Keys = new TPlayerKeys(FPlayerWindow.get(), [this](int N) { return Player(N); });
      connect(Keys, &TPlayerKeys::CellPressed, FMainForm.get(), &TMainForm::SelectPlayer);
    }
    FSearch->StartIndicator();
  } catch (...) {
    LogException(QStringLiteral("TMainForm.OnShown"));
  }
}

void TProgram::MakePlayer(int N) {
  TPlayerInputs Inputs;
  Inputs.PlayerNo = N;
  Inputs.Cell = FPlayerWindow ? FPlayerWindow->Cell(N) : nullptr;
  Inputs.History = FHistory.get();
  Inputs.Transforms = FTransformHistory.get();
  Inputs.Clock = &FClock;
  Inputs.Post = AppQueuePost();
  Inputs.Pacer = FPacer.get();
  Inputs.NetSettings = CurrentNetSettings;
  Inputs.Settings = [] {
    TPlayerSettings Settings;
    if (Options == nullptr) return Settings;
    Settings.ResetMinutes = Options->General()->RtspMeResetInterval();
    Settings.StallSeconds = Options->General()->StallSeconds();
    Settings.FrameRate = Options->General()->FrameRate();
    Settings.Restore = Options->General()->BackupDesktop();
    return Settings;
  };
  FPlayers[size_t(N - 1)] = std::make_unique<TYoutubeCtrl>(std::move(Inputs));
  if (FTour != nullptr) FTour->Watch(FPlayers[size_t(N - 1)].get());
}

bool TProgram::SaveLayoutAs(const QString& Name) {
  try {
    if (!FLayoutStore) return false;
    TSavedLayout Saved;
    Saved.Name = Name.trimmed();
    Saved.Layout = FLayout->Name;
    for (int N = 1; N <= FLayout->Count(); ++N) {
      TSavedCell Cell;
      if (const TYoutubeCtrl* P = Player(N)) {
        Cell.Address = P->VideoUrl();
        Cell.Volume = P->Volume();
        Cell.Muted = P->Muted();
        Cell.DirectView = P->DirectView();
      }
      Saved.Cells.push_back(Cell);
    }
    const QString Problem = SavedLayoutProblem(Saved);
    if (!Problem.isEmpty()) {
      LogError(QStringLiteral("TProgram.SaveLayoutAs"), Problem);
      return false;
    }
    return FLayoutStore->Put(Saved);
  } catch (...) {
    LogException(QStringLiteral("TProgram.SaveLayoutAs"));
    return false;
  }
}

bool TProgram::RecallLayout(const QString& Name) {
  try {
    const std::optional<TSavedLayout> Saved = FLayoutStore ? FLayoutStore->Find(Name) : std::nullopt;
    if (!Saved) return false;
    const TLayout* Layout = FindLayout(Saved->Layout);
    if (Layout == nullptr) {
      LogError(QStringLiteral("TProgram.RecallLayout"),
               QStringLiteral("%1: no layout \"%2\"").arg(Saved->Name, Saved->Layout));
      return false;
    }
    SetLayout(*Layout);
    for (int N = 1; N <= Layout->Count(); ++N) {
      TYoutubeCtrl* P = Player(N);
      if (P == nullptr) continue;
      const TSavedCell Cell = size_t(N) <= Saved->Cells.size() ? Saved->Cells[size_t(N - 1)] : TSavedCell();
      if (Cell.Address.isEmpty()) {
        P->Reset();
        continue;
      }
      TLoadRequest Request{Cell.Address, TLoadOrigin::Menu};
      Request.Volume = Cell.Volume;
      Request.Muted = Cell.Muted;
      Request.DirectView = Cell.DirectView;
      P->Load(Request);
    }
    return true;
  } catch (...) {
    LogException(QStringLiteral("TProgram.RecallLayout"));
    return false;
  }
}

bool TProgram::TourSavedLayout(const QString& Name) {
  const std::optional<TSavedLayout> Saved = FLayoutStore ? FLayoutStore->Find(Name) : std::nullopt;
  if (!Saved || FTour == nullptr) return false;
  QStringList Addresses;
  for (const TSavedCell& Cell : Saved->Cells)
    if (!Cell.Address.isEmpty()) Addresses << Cell.Address;
  FTour->Start(0, Addresses);
  return FTour->Running();
}

bool TProgram::TourCameraList(int Cell) {
  if (FTour == nullptr) return false;
  FTour->Start(Cell, FMapTab->ChosenCameras());
  return FTour->Running();
}

void TProgram::SetLayout(const TLayout& Layout) {
  if (FPlayerWindow)
    FPlayerWindow->SetLayout(Layout);  // LayoutChanged applies it
  else
    ApplyLayout(Layout);
}

void TProgram::ApplyLayout(const TLayout& Layout) {
  try {
    if (&Layout != FLayout)
      WriteLog(TLogKind::lkInfo, QStringLiteral("TProgram.SetLayout"),
               QStringLiteral("layout %1 (%2 cells)").arg(Layout.Name).arg(Layout.Count()));
    FLayout = &Layout;
    const int Count = Layout.Count();
    if (Options != nullptr) Options->NonUI()->SetLayout(Layout.Name);
    // The panels change hands: every binding goes, the tab shows the
    // layout's controls, and the players there are bound anew.
    for (auto& Binding : FBindings) Binding.reset();
    FMainForm->SetCellCount(Count);
    FMainForm->SetLayoutChoice(Layout.Name);
    FPlayMenu->SetCount(Count);
    if (!FStarted) return;  // the players come at start-up
    // Cells beyond the layout go; what they showed stays in the settings.
    for (int N = Count + 1; N <= MaxCells; ++N) {
      std::unique_ptr<TYoutubeCtrl>& Doomed = FPlayers[size_t(N - 1)];
      if (!Doomed) continue;
      Doomed->SaveToOptions();
      Doomed.reset();
    }
    for (int N = 1; N <= Count; ++N) {
      const bool Made = !FPlayers[size_t(N - 1)];
      if (Made) MakePlayer(N);
      FBindings[size_t(N - 1)] = std::make_unique<TPlayerPanelBinding>(
          *FMainForm->PlayerControls(N), *FMainForm->DirectViewControls(N), *FPlayers[size_t(N - 1)]);
      if (Made) FPlayers[size_t(N - 1)]->LoadFromOptions();
    }
  } catch (...) {
    LogException(QStringLiteral("TProgram.ApplyLayout"));
  }
}

void TProgram::CamListArrived(PAppMessage) {
  FCamListPending = false;
  try {
    if (!FFetchedCamList) return;
    LiveCamList = std::move(*FFetchedCamList);
    FFetchedCamList.reset();
    FMapTab->SetRtspMeResult(LiveCamList);
    for (auto& Player : FPlayers)
      if (Player) Player->ShowLocation();
  } catch (...) {
    LogException(QStringLiteral("TMainForm.OnShown"));
  }
}

void TProgram::Close() {
  if (FClosed) return;
  FClosed = true;
  AppClosing = true;
  SaveAll();
}

void TProgram::SaveAll() {
  try {
    for (auto& Player : FPlayers) {
      if (!Player) continue;
      Player->SaveToOptions();
      Player->FreeBrowser();
    }
    if (Options != nullptr) FMainForm->StoreWindowPositions();
    FMapTab->SaveAndFree();
    if (Options != nullptr) Options->WriteAll();
    if (FHistory) FHistory->Save();
    if (FTransformHistory) FTransformHistory->SaveNow();
  } catch (...) {
  }
}

void TProgram::CheckAutoSave() {
  if (Options != nullptr && AutoSaveDue(Options->NonUI()->AutoSaveJpg(), FClock.Now(), FNextUploadTime))
    PostAppMessage(QString(), Reciever(this, &TProgram::AutoSaveTick), 0);
}

void TProgram::AutoSaveTick(PAppMessage) {
  // At least a second apart, whatever the file says.
  const int Seconds = Options != nullptr ? Options->NonUI()->FTPInterval() : 0;
  FNextUploadTime = IncSecond(FClock.Now(), std::max(Seconds, 1));
  PrepareWebBitmap(2);
}

int TProgram::OpenAddress(const QString& Address) {
  try {
    if (Address.isEmpty() || !FPlayers[0]) return 0;
    const bool Restoring = Options != nullptr && Options->General()->BackupDesktop();
    int Chosen = 0;
    for (int N = 1; N <= FLayout->Count(); ++N) {
      const TYoutubeCtrl* Ctrl = Player(N);
      if (Ctrl == nullptr || !Ctrl->VideoUrl().isEmpty()) continue;
      // The player shows the last video's address until its staggered
      // restore loads it.
      if (Restoring && !Ctrl->Address().isEmpty()) continue;
      Chosen = N;
      break;
    }
    // Every player busy: player 1 takes it, and says what it replaced.
    QString Replaced;
    if (Chosen == 0) {
      Chosen = 1;
      Replaced = Player(1)->VideoUrl().isEmpty() ? Player(1)->Address() : Player(1)->VideoUrl();
    }
    WriteLog(TLogKind::lkInfo, QStringLiteral("TProgram.OpenAddress"),
             Replaced.isEmpty() ? QStringLiteral("Player %1: %2").arg(Chosen).arg(Address)
                                : QStringLiteral("Player %1: %2 (every player was busy; it replaced %3)")
                                      .arg(Chosen)
                                      .arg(Address, Replaced));
    Player(Chosen)->Load({Address, TLoadOrigin::CommandLine});
    if (!Replaced.isEmpty() && FPlayerWindow != nullptr)
      FPlayerWindow->ShowCellNote(Chosen, QStringLiteral("Replaced %1").arg(ElidedAddress(Replaced)),
                                  ReplacedNoteMs);
    return Chosen;
  } catch (...) {
    LogException(QStringLiteral("TProgram.OpenAddress"));
    return 0;
  }
}
