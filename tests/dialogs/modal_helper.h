// Drives a modal dialog from inside its own event loop: waits for it to become the active modal widget,
// then runs the test's actions on it. A dialog still open a few seconds later is closed, so that a failing
// test ends instead of waiting for a person.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace markplate::testing {

inline void WhenModal(std::function<void(QWidget*)> Act) {
    auto timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, Act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            if (++*tries > 1000)
                timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> guard(modal);
        Act(modal);
        QTimer::singleShot(5000, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the dialog was still open";
                guard->close();
            }
        });
    });
    timer->start();
}

// A key press as a person makes it: to the widget that has the focus.
inline void PressKey(QWidget* Dialog, Qt::Key Key) {
    QWidget* target = Dialog->focusWidget() ? Dialog->focusWidget() : Dialog;
    QTest::keyClick(target, Key);
}

} // namespace markplate::testing
