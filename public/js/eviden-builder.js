// The evidence and realisation tab with its pull dialog, and the SKP builder tab. Uses the frame
// of core.js and the period controls of wizard.js.
'use strict';

// ---------------------------------------------------------------------------------------------
// Evidence and realisation (tab "eviden") and the pull dialog
// ---------------------------------------------------------------------------------------------


// ---------------------------------------------------------------------------------------------
// SKP builder (tab "skp2027")
// ---------------------------------------------------------------------------------------------
