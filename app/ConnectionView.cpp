#include "app/ConnectionView.h"

ConnectionView ConnectionView::For(ConnectionState state, bool hasText,
                                   const std::vector<std::wstring>& rowAddresses,
                                   const std::wstring& connecting)
{
    ConnectionView view;
    switch (state) {
    case CONNECTION_DISCONNECTED:
        view.rowButtons.assign(rowAddresses.size(), Button::kConnect);
        view.typedEnabled = hasText;
        view.editEnabled = true;
        break;
    case CONNECTION_CONNECTED:
        view.rowButtons.assign(rowAddresses.size(), Button::kHidden);
        view.returnEnabled = true;
        view.listEnabled = true;
        break;
    case CONNECTION_CONNECTING: {
        // Only device rows are matched by address: row 0 keeps an empty one, which must not
        // match an empty target text and turn a connect click into a stop button.
        view.rowButtons.assign(rowAddresses.size(), Button::kHidden);
        bool matched = false;
        for (size_t i = 1; i < rowAddresses.size(); ++i) {
            if (rowAddresses[i] != connecting) continue;
            view.rowButtons[i] = Button::kStop;
            matched = true;
        }
        if (!matched && !view.rowButtons.empty()) {
            view.rowButtons[0] = Button::kStop;
            view.typedAction = Action::kDisconnect;
        }
        break;
    }
    }
    return view;
}
