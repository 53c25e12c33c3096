// The editor's status bar: four panels side by side. Panel 0 takes what the others leave; panel 3 keeps its
// width on every resize; a press on any panel is reported with the panel's number.
#pragma once

#include <QLabel>
#include <QStatusBar>

#include <array>

namespace markplate {

class TStatusPanels : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 4;
    // Width of panel 3 after every resize.
    static constexpr int kPositionPanelWidth = 185;

    explicit TStatusPanels(QWidget* Parent = nullptr);

    void SetText(int Panel, const QString& Text);
    QString Text(int Panel) const;
    // Panels 1 and 2 keep the width they are given (0 hides one); panel 0 always takes the rest.
    void SetPanelWidth(int Panel, int Width);
    int PanelWidth(int Panel) const;
    // The panel's rectangle in the status bar's coordinates.
    QRect PanelRect(int Panel) const;
    QLabel* Panel(int Panel) const { return FPanels[Panel]; }

signals:
    void PanelPressed(int Panel);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void LayOut();

    std::array<QLabel*, kPanelCount> FPanels{};
    std::array<int, kPanelCount> FWidths{400, 100, 120, 50};
};

} // namespace markplate
