/* Sembrani — the last script of the page: binds the navigation and starts the page. The guide,
   the tour and the auditor join this file with their own issue. */
'use strict';

document.addEventListener('keydown', (e) => {
  if ((e.ctrlKey || e.metaKey) && (e.key === 'k' || e.key === 'K') && typeof openCmdPalette === 'function') {
    e.preventDefault();
    openCmdPalette();
  }
});

bootPage();
