#pragma once
// The overlay over the settings page in which the colour picker shows: the
// control window provides it.

class QWidget;

class TPopupHost {
 public:
  virtual ~TPopupHost() = default;
  // Shows the overlay (not while the program is closing).
  virtual void ShowPopup() = 0;
  // Hides the overlay and the colour picker's panel (not while closing).
  virtual void HidePopup() = 0;
  // The overlay widget itself.
  virtual QWidget* PopupBase() const = 0;
};
