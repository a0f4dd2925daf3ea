// The daily tab: the planner (schedule form, holidays, templates, preview) and the existing
// activities (send, calendar, statistics, filters, edits, bulk tools). Uses the frame of core.js
// and the period controls of wizard.js.
'use strict';
