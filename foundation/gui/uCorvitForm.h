// TCorvitForm, the base of the program's own dialogs and tool windows. It restores the window's placement
// (monitor, position on that monitor, size, window state) from the settings section "Forms\" + Key when the
// form has been made and stores it again when the form goes; keys typed into an edit field are not taken
// as shortcuts; and a form that keeps no placement is placed by its position rule when first shown.
//
// A derived form builds its controls in its constructor, translates itself (TranslateForm) and is made
// through NewForm<T>(...), which runs AfterConstruction once the constructor is complete; a form made with
// plain `new` runs it when first shown. The placement logic itself (PlaceForm) needs no window.
#pragma once

#include "omPublic_dialogs.h"

#include <QDialog>
#include <QList>
#include <QRect>
#include <optional>

class QScreen;

namespace brs {

// The form's window state as stored: 0 normal, 1 minimized, 2 maximized.
BRS_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)

// A stored placement, as the values of the section "Forms\" + Key hold it; a missing value is unset.
struct TFormPlacement {
    std::optional<int> Monitor;
    std::optional<int> Top;      // relative to the monitor's top
    std::optional<int> Left;     // relative to the monitor's left
    std::optional<int> Width;
    std::optional<int> Height;
    std::optional<int> WindowState;
};

// Where a form goes, computed from what is stored and what the form has now (all in desktop coordinates).
// Monitor: the stored number, or the current one; a number past the last monitor takes the primary one. The
// stored offsets are added to that monitor's origin (unset: the form's current top and left), the size is the
// stored one (unset, not positive or larger than the whole desktop: the current one; larger than the monitor's
// available area: cut to it). A form whose top lies below the monitor's bottom edge (or whose left lies right
// of its right edge) is pulled back so that its bottom (right) edge lies on the monitor's; then the whole form
// is moved onto the monitor's available area (also from above or left of it), so that it can always be taken
// with the mouse. A form without a position of its own yet
// (CurrentIsPlaced false) and no stored offsets keeps its place unset: the window system places it when shown.
struct TPlacementResult {
    bool Apply = false;  // false when the monitor number is negative (nothing is applied)
    bool Move = true;    // false when the position is left to the window system (Frame's size still applies)
    QRect Frame;         // position and size
    TWindowState State = wsNormal;
};
TPlacementResult PlaceForm(const TFormPlacement& stored, const QRect& current, TWindowState currentState,
                           int currentMonitor, const QList<QRect>& monitors, int primaryMonitor,
                           const QList<QRect>& availableAreas, bool CurrentIsPlaced = true);

class TCorvitForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool StoreToRegistry READ StoreToRegistry WRITE SetStoreToRegistry)
    Q_PROPERTY(QString Key READ Key WRITE SetKey)

public:
    explicit TCorvitForm(QWidget* Owner = nullptr, Qt::WindowFlags Flags = {});
    // A form with its own settings key (empty: the object name) and store flag.
    TCorvitForm(QWidget* Owner, const QString& Key, bool StoreToRegistry, Qt::WindowFlags Flags = {});
    // Stores the placement when the form is a window of its own (not docked into another widget).
    // A derived form that stores more in SaveFormSettings calls it from its own destructor too.
    ~TCorvitForm() override;

    bool StoreToRegistry() const { return FStoreToRegistry; }
    void SetStoreToRegistry(bool Value) { FStoreToRegistry = Value; }
    const QString& Key() const { return FKey; }
    // A non-empty key applies the placement stored under it at once.
    void SetKey(const QString& Value);

    // Runs once, after the constructors: an empty Key becomes the object name, then LoadFormSettings.
    virtual void AfterConstruction();
    bool Constructed() const { return FConstructed; }

    // Writes "WindowState", "Top", "Left", "Width", "Height", "Position" and "Monitor" of "Forms\" + Key.
    virtual void SaveFormSettings();
    // Reads them and applies the placement (PlaceForm); when it sets the position, the form's position rule
    // becomes poDesigned.
    virtual void LoadFormSettings();

    // The settings section of a key.
    static QString SettingsSection(const QString& Key);
    // Whether a key press in the focused widget is kept from the shortcuts: any key but Tab typed into a
    // line or text edit, a spin box or an editable combo box.
    static bool KeyBelongsToEditor(const QWidget* Focused, int Key);
    // A shown form in its normal state whose frame (title bar and borders included) leaves its screen's
    // available area is made smaller to fit (within its size limits) and moved wholly onto it. Showing a form
    // runs it once the window system has framed it.
    void KeepOnScreen();
    static constexpr int OnScreenCheckDelayMs = 250;

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void ApplyPositionRule();
    QRect FramePlacement() const;

    bool FStoreToRegistry = true;
    QString FKey;
    bool FConstructed = false;
    bool FPositioned = false;
};

// Makes a form and completes its construction.
template <class T, class... A>
T* NewForm(A&&... args)
{
    T* form = new T(std::forward<A>(args)...);
    form->AfterConstruction();
    return form;
}

}  // namespace brs
