// The home, wizard and overview views; the period banners, the add-period dialog, the
// teacher-platform sync and the drive-link bank; the print and export controls.
// Uses the frame of core.js (state, api, toast, the dialogs, esc, the SKP helpers).
'use strict';
