#pragma once
// Editors that accept a change only while the user has activated them (by a
// click, keyboard focus or an opened list). Any other change, such as a mouse
// wheel passing over them while the page scrolls, is undone at once and not
// reported; an inactive editor passes the wheel on to the page.

#include <QComboBox>
#include <QDoubleSpinBox>

// A number box for integers (Decimals 0) or fixed-point numbers.
class TNumberBoxEx : public QDoubleSpinBox {
  Q_OBJECT
 public:
  explicit TNumberBoxEx(QWidget* Parent = nullptr);
  // Sets the accepted value and the box together; not reported.
  void InitValue(double Value);
  float AcceptedValue() const { return FValue; }
  bool IsActive() const { return FFocusedByClick; }

 signals:
  void OnValueChange(QObject* Sender);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  void Changed(double Value);
  float FValue = 0;
  bool FFocusedByClick = false;
};

// A list box whose value is the chosen index.
class TComboBoxEx : public QComboBox {
  Q_OBJECT
 public:
  explicit TComboBoxEx(QWidget* Parent = nullptr);
  void InitValue(int Index);
  int AcceptedValue() const { return FValue; }
  bool IsActive() const { return FFocusedByClick; }

  void showPopup() override;
  void hidePopup() override;

 signals:
  void OnValueChange(QObject* Sender);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  void Changed(int Index);
  int FValue = -1;
  bool FFocusedByClick = false;
};

// An editable list box whose value is its text.
class TComboEditEx : public QComboBox {
  Q_OBJECT
 public:
  explicit TComboEditEx(QWidget* Parent = nullptr);
  void InitValue(const QString& Text);
  const QString& AcceptedValue() const { return FValue; }

  void showPopup() override;
  void hidePopup() override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  void Changed(const QString& Text);
  QString FValue;
  bool FFocusedByClick = false;
};
