#pragma once
// The control window's image list: small pictures addressed by index, as the
// windows and menus refer to them. Drawn once, on first use, on the main thread.

#include <QIcon>

namespace ImageIndex {
constexpr int Play = 1;
constexpr int Pause = 2;
constexpr int Reset = 3;
constexpr int VolumeDown = 4;
constexpr int VolumeUp = 5;
constexpr int Mute = 6;
constexpr int VideoMenu = 7;
constexpr int LoadDisabled = 8;   // the load button while the ID box is empty
constexpr int Search = 8;         // the search button shares its picture
constexpr int Capture = 9;        // a player's picture to the clipboard
constexpr int LoadEnabled = 11;   // the load button
constexpr int WindowCapture = 23;  // camera: capture the player window
constexpr int CameraStream = 24;   // a camera of the camera service (camera list)
constexpr int SiteLive = 26;       // a live broadcast of the video site (camera list)
constexpr int CloseHover = 27;  // close button while the pointer is over it
constexpr int Close = 28;       // close button
constexpr int Minimize = 29;    // minimise button
constexpr int AppGlyph = 30;    // the program's icon in title bars
}  // namespace ImageIndex

// The black line pictures of the settings page and the colour picker.
namespace BlackIndex {
constexpr int Palette = 12;      // opens the colour picker
constexpr int ApplyDirty = 14;   // apply, with a change to apply
constexpr int ApplyClean = 15;   // apply, nothing changed
constexpr int CancelDirty = 17;  // cancel, with a change to drop
constexpr int CancelClean = 18;  // cancel, nothing changed
constexpr int Browse = 34;       // folder and file choosers
constexpr int Reveal = 35;       // shows a masked password
}  // namespace BlackIndex

// The picture at Index, or an empty icon for an index without a picture.
QIcon WindowImage(int Index);
QIcon BlackImage(int Index);

