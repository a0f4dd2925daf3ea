/* Sembrani — the last script of the page: the guide tab with its role checklists, the guide
   strip above each tab, the spotlight tour, the readiness auditor, and the page-wide wiring that
   starts the page. Storage is guarded everywhere: a refused or broken local storage gives the
   defaults and nothing is reported. Markup built here carries no inline handler. */
'use strict';

/* ---------------------------------------------------------------- storage ---- */

function readStoredJson(key) {
  try {
    const v = JSON.parse(readStored(key) || '{}');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch (_) { return {}; }
}
const writeStoredJson = (key, value) => writeStored(key, JSON.stringify(value));

/* ---------------------------------------------------------------- data ------- */

const GUIDE_ROLES = {
  asn: {
    title: 'Alur Cepat ASN Umum (6 Langkah)',
    sub: 'Ikuti urutan dari atas ke bawah — semua data bisa dicek dulu sebelum dikirim ke e-Kinerja.',
    steps: [
      ['login', 'Login ke e-Kinerja Resmi', 'Klik "Buka Chrome Login", masukkan NIP, password, & OTP resmi BKN. Aplikasi otomatis tersambung.', 'Buka Login', 'launchLogin'],
      ['drive', 'Simpan Link Google Drive Bawaan', 'Isi 1 link folder Google Drive utama (izin: Pelihat / Viewer) dan Kota Cetak biar nggak ketik ulang.', 'Atur Link', 'gotoBukti'],
      ['periode', 'Cek Semua Triwulan (Q1–Q4) Ada', 'Kalau TW 4 belum muncul, klik "+ Tambah Periode" di Beranda.', 'Cek Periode', 'openPeriode'],
      ['clone', 'Salin Rencana Kerja & Isi Harian', 'Masuk "Isi Triwulan", tarik dari triwulan sebelumnya, lalu jalankan jadwal harian otomatis (libur otomatis dilewati).', 'Isi Triwulan', 'gotoWizard'],
      ['bukti', 'Pasang Bukti Dukung & Cek Realisasi', 'Tempel link Drive (atau Tarik Bukti dari triwulan lain), lalu klik Hitung Ulang Capaian.', 'Bukti & Realisasi', 'gotoEviden'],
      ['print', 'Cetak Evaluasi & Unduh PDF Resmi', 'Tanggal otomatis akhir triwulan (31 Mar/30 Jun/30 Sep/31 Des) — tinggal klik Cetak atau Unduh PDF.', 'Cetak', 'gotoWizard'],
    ],
  },
  guru: {
    title: 'Alur Cepat Guru · Ruang GTK / PMM (6 Langkah)',
    sub: 'Akun Guru tetap bisa tambah periode & sinkro langsung dari sini tanpa bolak-balik menu rumit.',
    steps: [
      ['login', 'Login Akun Guru di Chrome Terpisah', 'Pakai tombol "Buka Chrome Login" — profil browser Anda terpisah dari akun lain.', 'Buka Login', 'launchLogin'],
      ['preset', 'Pilih Jam Kerja Guru 5 Hari (06:30)', 'Di Pengaturan → Preferensi Bawaan, ubah Jam Kerja ke "Guru 5 Hari Kerja (06:30 – 15:00)".', 'Pengaturan', 'gotoSettings'],
      ['periode', 'Tambah Periode & Sinkro Ruang GTK', 'Buka "+ Tambah Periode" untuk menambah OKTOBER-DESEMBER, cek lampu hijau bebas duplikat, lalu klik "Sinkro Ruang GTK".', 'Tambah Periode', 'openPeriode'],
      ['bank', 'Simpan Banyak Link di Bank Link Cepat', 'Kalau punya beberapa bukti (RPP, Foto, Laporan), simpan di Bank Link agar tinggal pilih dari dropdown.', 'Atur Bank Link', 'gotoBukti'],
      ['eviden', 'Tarik Bukti dari Triwulan Sebelumnya', 'Klik "Tarik Bukti dari Triwulan Lain" di halaman Bukti & Realisasi — link yang belum ada otomatis dicentang.', 'Tarik Bukti', 'gotoEviden'],
      ['print', 'Cetak & Arsipkan Penilaian', 'Cek kartu predikat (Sangat Baik / Baik) di Beranda, lalu cetak HTML / unduh PDF resmi.', 'Ke Beranda', 'gotoBeranda'],
    ],
  },
  operator: {
    title: 'Alur Operator Multi-Akun (6 Langkah)',
    sub: 'Untuk Anda yang membantu mengisi beberapa akun ASN / keluarga di satu komputer.',
    steps: [
      ['multi', 'Pisahkan Tiap Pegawai di Akun Berbeda', 'Buat profil terpisah di Pengaturan → Multi-Akun. Template, link Drive, jam kerja, & Undo otomatis terpisah.', 'Multi-Akun', 'gotoSettings'],
      ['vault', 'Nyalakan Perpanjang Sesi (Opsional)', 'Aktifkan "Perpanjang Sesi Otomatis" per akun biar sesi tetap jalan walau Chrome ditutup (tetap wajib masuk ulang bila batas waktu BKN habis).', 'Cek Status', 'openPopover'],
      ['popover', 'Pantau & Ganti Akun via Pill Kanan Atas', 'Klik pill status di header kanan untuk lihat sisa jam token WIB, batas wajib login ulang, dan tombol Login Chrome per akun.', 'Buka Pill', 'openPopover'],
      ['gemini', 'Uji Koneksi Gemini AI Sekali', 'Pastikan kotak Gemini di Pengaturan hijau ("Aktif & Tersimpan") dan klik "Uji Gemini".', 'Uji Gemini', 'gotoSettings'],
      ['preflight', 'Selalu Baca Modal Pre-Flight Sebelum Kirim', 'Sebelum kirim massal (Harian / Salin / Bukti), periksa jumlah baris, rentang tanggal, & status HTTPS link Drive.', 'Kegiatan Harian', 'gotoDaily'],
      ['backup', 'Simpan Cadangan & Batalkan Bila Salah', 'Riwayat kiriman tersimpan rapi per akun. Klik "Cadangan & Undo" untuk membatalkan kiriman yang keliru.', 'Cadangan', 'gotoBackup'],
    ],
  },
};

const GUIDE_ACTIONS = {
  launchLogin: () => launchBrowserLogin(),
  gotoBukti: () => jumpToBuktiSetting(),
  openPeriode: () => {
    if (!state.connected) { toast('Login dulu ke e-Kinerja sebelum membuka periode.', 'warn'); return; }
    callIfDefined('openAddPeriodeModal');
  },
  gotoWizard: () => switchTab('wizard'),
  gotoEviden: () => switchTab('eviden'),
  gotoDaily: () => switchTab('daily'),
  gotoSettings: () => switchTab('settings'),
  gotoBackup: () => switchTab('backup'),
  gotoBeranda: () => switchTab('beranda'),
  openPopover: () => toggleSessionPopover(),
};

const PAGE_GUIDES = {
  wizard: ['Panduan Cepat · Isi Triwulan', ['Pilih triwulan di strip pill atas (Q1–Q4 atau Final).', 'Buka langkah yang masih kuning, kerjakan berurutan 1 → 5.', 'Di langkah 5, cek tanggal Akhir TW lalu klik Cetak / PDF.']],
  overview: ['Panduan Cepat · Ringkasan Semua', ['Lihat triwulan mana yang Rencana Aksi atau Bukti-nya masih 0.', 'Cek kolom Mode (Harian vs Biasa) & batas waktu.', 'Klik baris triwulan untuk langsung melompat mengisinya.']],
  clone: ['Panduan Cepat · Salin Triwulan', ['Pilih triwulan sumber (yang sudah penuh) & tujuan (yang masih kosong).', 'Klik "Cek Dulu Sebelum Kirim" untuk lihat & ubah pratinjau.', 'Klik "Kirim ke e-Kinerja" lalu cek modal Pre-Flight.']],
  renaksi: ['Panduan Cepat · Rencana Aksi', ['Cek badge mode tiap baris: Trajectory (angka) atau Checklist (%).', 'Klik Edit bila target/satuan perlu diubah.', 'Tambah target baru hanya jika belum ada di periode ini.']],
  daily: ['Panduan Cepat · Kegiatan Harian', ['Klik tanggal kuning di Kalender Heatmap untuk atur rentang input.', 'Pilih jam kerja & pastikan Link Google Drive terisi (atau pilih Bank Link).', 'Klik "Lihat Jadwal Dulu", periksa baris, lalu "Kirim ke e-Kinerja".']],
  eviden: ['Panduan Cepat · Bukti & Realisasi', ['Mau pakai bukti lama? Klik "Tarik Bukti dari Triwulan Lain".', 'Atau tempel 1 link folder Drive → klik "Terapkan ke Semua".', 'Terakhir klik "Hitung Ulang Capaian" agar angka terbaru masuk.']],
  skp2027: ['Panduan Cepat · SKP Tahunan', ['Pilih tahun tujuan (2027, 2028, dst.) lalu klik "Muat Contoh SKP Lalu".', 'Rapikan kalimat pakai tombol "Bantu Rapikan dengan AI" bila perlu.', 'Cek badge status SKP di bawah (Draft / Menunggu Disetujui / Disetujui).']],
  backup: ['Panduan Cepat · Cadangan & Undo', ['Simpan cadangan file JSON sebelum melakukan perubahan besar.', 'Salah kirim massal? Klik "Undo" pada riwayat terbaru.', 'Undo hanya memengaruhi akun yang sedang aktif.']],
  settings: ['Panduan Cepat · Pengaturan', ['Atur Link Drive Bawaan & Kota Cetak di kartu atas (bisa Uji Buka Link).', 'Tambahkan beberapa link di Bank Link Cepat bila butuh multi-bukti.', 'Cek kotak Gemini & status Multi-Akun sebelum mulai kerja.']],
};

const TOUR_STEPS = {
  beranda: [
    ['.desktop-nav', 'Menu Utama Ringkas', 'Default cuma 4 menu biar tidak membingungkan. Nyalakan "Mode Lengkap" bila butuh editor detail.'],
    ['#btnConnPill', 'Status Sesi & Semua Akun', 'Klik di sini kapan saja untuk melihat sisa jam token WIB, batas login ulang, dan ganti/login akun.'],
    ['#btnGuideTop', 'Tombol Panduan & Bantuan', 'Lupa urutan kerja? Klik "?" kapan saja untuk checklist, kamus istilah, dan tanya-jawab cepat.'],
    ['#periodPillStripHome', 'Pilih Cepat Triwulan', 'Klik Q1, Q2, Q3, Q4, atau Final untuk langsung melihat predikat dan status kelengkapannya.'],
    ['#homeKpiStrip', 'Ringkasan 1-Pandang', 'Semua angka penting (status penilaian, batas waktu, jumlah data terisi) langsung terlihat di sini.'],
  ],
  wizard: [
    ['#wizardModeToggle', 'Triwulan vs Rekap Tahunan', 'Pindah antara panduan pengisian per triwulan (Q1–Q4) dan rekap akhir tahun (Jan–Des).'],
    ['.stepper-list', '1 Langkah per Layar', 'Kerjakan yang bertanda kuning dulu, lalu tekan "Lanjut Langkah Berikutnya".'],
  ],
  daily: [
    ['#dailyHeatmapCard', 'Kalender Kelengkapan', 'Hijau = sudah terisi, kuning = bolong. Klik tanggal kuning (Shift+klik untuk rentang).'],
    ['#dailyDefaultLink', 'Link Bukti Dukung (Wajib)', 'BKN mewajibkan link Google Drive pada setiap kegiatan harian. Klik "Uji" untuk mengecek akses.'],
  ],
  eviden: [
    ['#bulkEvLink', 'Isi Massal Cepat', 'Tempel 1 link folder Google Drive atau pilih dari Bank Link, lalu terapkan ke semua target.'],
  ],
  settings: [
    ['#buktiSettingCard', 'Bukti Dukung & Kota Cetak', 'Atur link Google Drive utama, Bank Link Cepat, dan kota tanda tangan cetak per akun.'],
    ['#pegawaiDetilCard', 'Profil Pegawai Read-Only', 'Tarik jabatan, golongan, unit kerja, & atasan langsung dari e-Kinerja tanpa mengubah data.'],
    ['#geminiStatusBox', 'Status Gemini AI', 'Pastikan lampu hijau "Aktif & Tersimpan", lalu klik "Uji Gemini" bila ingin mengecek koneksi.'],
  ],
};

/* ---------------------------------------------------------------- guide tab -- */

function currentGuideRole() {
  const r = readStored('sb_guide_role');
  return Object.prototype.hasOwnProperty.call(GUIDE_ROLES, r) ? r : 'asn';
}
let guideRole = currentGuideRole();
const guideChecksKey = () => `sb_guide_checks:${guideRole}`;

function renderGuidePage() {
  const role = GUIDE_ROLES[guideRole];
  const checks = readStoredJson(guideChecksKey());
  document.querySelectorAll('.grole-btn').forEach((b) => b.classList.toggle('active', b.dataset.role === guideRole));
  const set = (id, t) => { const el = $(id); if (el) el.textContent = t; };
  set('guideChecklistTitle', role.title);
  set('guideChecklistSub', role.sub);
  const total = role.steps.length;
  const done = role.steps.filter(([id]) => checks[id] === true).length;
  const all = done === total;
  const badge = $('guideProgressBadge');
  if (badge) { badge.textContent = `${done} / ${total} Selesai`; badge.className = `badge ${all ? 'badge-ok' : 'badge-accent'}`; }
  const bar = $('guideProgressBar');
  if (bar) { bar.style.width = `${Math.round((done / total) * 100)}%`; bar.className = all ? 'progress-fill done' : 'progress-fill'; }
  const list = $('guideStepsList');
  if (!list) return;
  list.innerHTML = role.steps.map(([id, title, desc, label], i) => {
    const on = checks[id] === true;
    return `<div class="guide-step${on ? ' is-checked' : ''}" data-step="${esc(id)}">
      <input type="checkbox" aria-label="${esc(`Tandai selesai: ${title}`)}"${on ? ' checked' : ''}>
      <span class="guide-step-num">${on ? '✓' : i + 1}</span>
      <div class="guide-step-text"><strong>${esc(title)}</strong><div class="muted">${esc(desc)}</div></div>
      <button type="button" class="btn btn-sm">${esc(label)} →</button>
    </div>`;
  }).join('');
  list.querySelectorAll('.guide-step').forEach((row, i) => {
    const step = role.steps[i];
    row.querySelector('input').addEventListener('change', (e) => toggleGuideCheck(step[0], e.target.checked));
    row.querySelector('button').addEventListener('click', () => GUIDE_ACTIONS[step[4]]());
  });
}

function setGuideRole(role) {
  if (!Object.prototype.hasOwnProperty.call(GUIDE_ROLES, role)) return;
  guideRole = role;
  writeStored('sb_guide_role', role);
  renderGuidePage();
}

function toggleGuideCheck(stepId, checked) {
  const checks = readStoredJson(guideChecksKey());
  checks[stepId] = !!checked;
  writeStoredJson(guideChecksKey(), checks);
  renderGuidePage();
}

function resetGuideChecks() {
  writeStoredJson(guideChecksKey(), {});
  renderGuidePage();
  toast('Checklist panduan direset.', 'info');
}

/* ---------------------------------------------------------------- strips ----- */

function renderPageGuideStrip(tab) {
  const host = $('pageGuideStripHost');
  if (!host) return;
  const guide = PAGE_GUIDES[tab];
  if (!guide || (!state.connected && tab !== 'settings' && tab !== 'backup')) { host.innerHTML = ''; return; }
  if (readStoredJson('sb_strip_hidden')[tab] === true) {
    host.innerHTML = '<button type="button" class="btn btn-ghost btn-sm" data-act="show">? Tampilkan Langkah Halaman Ini</button>';
  } else {
    host.innerHTML = `<div class="guide-strip card">
      <div class="guide-strip-head"><strong>${esc(guide[0])}</strong><span class="row">
        ${TOUR_STEPS[tab] ? '<button type="button" class="btn btn-sm" data-act="tour">Mulai Tur</button>' : ''}
        <button type="button" class="btn btn-sm btn-ghost" data-act="guide">Panduan Lengkap</button>
        <button type="button" class="btn btn-sm btn-ghost" data-act="hide" title="Sembunyikan info langkah ini">Sembunyikan</button></span></div>
      <ol class="guide-strip-steps">${guide[1].map((s, i) => `<li><span class="n">${i + 1}</span>${esc(s)}</li>`).join('')}</ol>
    </div>`;
  }
  const acts = { show: () => showPageGuideStrip(tab), tour: () => startPageTour(tab), guide: () => switchTab('guide'), hide: () => hidePageGuideStrip(tab) };
  host.querySelectorAll('button[data-act]').forEach((b) => b.addEventListener('click', acts[b.dataset.act]));
}

function hidePageGuideStrip(tab) {
  const hidden = readStoredJson('sb_strip_hidden');
  hidden[tab] = true;
  writeStoredJson('sb_strip_hidden', hidden);
  renderPageGuideStrip(tab);
}

function showPageGuideStrip(tab) {
  const hidden = readStoredJson('sb_strip_hidden');
  delete hidden[tab];
  writeStoredJson('sb_strip_hidden', hidden);
  renderPageGuideStrip(tab);
}

function showAllGuideStrips() {
  writeStoredJson('sb_strip_hidden', {});
  toast('Strip panduan langkah di semua halaman ditampilkan kembali!', 'ok');
}

/* ---------------------------------------------------------------- tour ------- */

const tour = { active: false, steps: [], idx: 0, timer: null };

function visibleTourSteps(list) {
  return (list || []).filter(([sel]) => {
    const el = document.querySelector(sel);
    if (!el) return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  });
}

function startPageTour(tab = state.activeTab) {
  const steps = visibleTourSteps(TOUR_STEPS[tab] || TOUR_STEPS.beranda);
  if (!steps.length) { toast('Tidak ada elemen tur khusus di halaman ini — buka Panduan Lengkap untuk petunjuk.', 'info'); return; }
  tour.active = true;
  tour.steps = steps;
  tour.idx = 0;
  const layer = $('tourLayer');
  if (layer) layer.classList.remove('hidden');
  renderTourStep();
}

function renderTourStep() {
  if (!tour.active) return;
  const [sel] = tour.steps[tour.idx];
  const el = document.querySelector(sel);
  if (!el) { closeTour(); return; }
  try { el.scrollIntoView({ behavior: 'smooth', block: 'center' }); } catch (_) { el.scrollIntoView(); }
  clearTimeout(tour.timer);
  tour.timer = setTimeout(placeTourOverlay, 180);
}

// Where the ring and the tip stand for an element box in a window of the given size.
function tourPlacement(box, win, tip) {
  const ring = {
    top: Math.max(4, box.top - 6),
    left: Math.max(4, box.left - 6),
    width: Math.min(win.width - 8, box.width + 12),
    height: Math.min(win.height - 8, box.height + 12),
  };
  let top = box.bottom + 14;
  if (top + tip.height > win.height - 12) top = Math.max(12, box.top - 14 - tip.height);
  const left = Math.max(12, Math.min(box.left, win.width - tip.width - 12));
  return { ring, tip: { top, left } };
}

function placeTourOverlay() {
  if (!tour.active) return;
  const [sel, title, body] = tour.steps[tour.idx];
  const el = document.querySelector(sel);
  if (!el) { closeTour(); return; }
  const ringEl = $('tourRing'), tipEl = $('tourTip');
  const tipSize = { width: (tipEl && tipEl.offsetWidth) || 340, height: (tipEl && tipEl.offsetHeight) || 160 };
  const p = tourPlacement(el.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight }, tipSize);
  if (ringEl) Object.assign(ringEl.style, { top: `${p.ring.top}px`, left: `${p.ring.left}px`, width: `${p.ring.width}px`, height: `${p.ring.height}px` });
  if (tipEl) Object.assign(tipEl.style, { top: `${p.tip.top}px`, left: `${p.tip.left}px` });
  const set = (id, t) => { const e = $(id); if (e) e.textContent = t; };
  set('tourCounter', `Langkah ${tour.idx + 1} dari ${tour.steps.length}`);
  set('tourTitle', title);
  set('tourBody', body);
  const prev = $('tourPrevBtn'), next = $('tourNextBtn');
  if (prev) prev.disabled = tour.idx === 0;
  if (next) next.textContent = tour.idx === tour.steps.length - 1 ? 'Selesai ✓' : 'Lanjut →';
}

function nextTourStep() {
  if (!tour.active) return;
  if (tour.idx >= tour.steps.length - 1) { closeTour(); return; }
  tour.idx += 1;
  renderTourStep();
}
function prevTourStep() {
  if (!tour.active || tour.idx === 0) return;
  tour.idx -= 1;
  renderTourStep();
}
function startHomeTour() {
  switchTab('beranda');
  setTimeout(() => startPageTour('beranda'), 220);
}

function closeTour() {
  tour.active = false;
  clearTimeout(tour.timer);
  const layer = $('tourLayer');
  if (layer) layer.classList.add('hidden');
}

/* ---------------------------------------------------------------- auditor ---- */

let closeAuditDialog = null;

function closeAuditModal() {
  const close = closeAuditDialog;
  closeAuditDialog = null;
  if (close) close();
}

// The home screen with that period chosen, as a click of its pill would choose it.
function selectPeriodFromAudit(periode) {
  switchTab('beranda');
  selectPeriodPill(String(periode));
}

function auditPeriodItem(p) {
  const meta = getRatingMeta(p);
  const s = p.stats || {};
  const n = (v) => Number(v) || 0;
  const name = p.nama || p.periode;
  if (meta.rated) {
    return { level: 'ok', title: `${name}: Sudah Dinilai (${meta.label})`, text: 'Aman & terkunci — tinggal cetak atau arsipkan.', btn: 'Lihat', act: () => selectPeriodFromAudit(p.periode) };
  }
  const final = p.jenis_periode === 'final';
  const harian = isOne(p.is_kinerja_harian);
  const issues = [];
  if (!final && n(s.renaksiCount) === 0) issues.push('Rencana Aksi kosong');
  if (harian && n(s.dailyCount) === 0) issues.push('Kegiatan Harian belum diisi');
  if (n(s.evidenCount) === 0) issues.push('Bukti Dukung kosong');
  if (!harian && !final && n(s.realisasiCount) === 0) issues.push('Realisasi kosong');
  if (issues.length) {
    const tab = issues[0] === 'Rencana Aksi kosong' ? 'clone' : issues.includes('Kegiatan Harian belum diisi') ? 'daily' : 'eviden';
    return { level: 'warn', title: `${name}: Perlu Dilengkapi`, text: issues.join(' · '), btn: 'Lengkapi →', act: () => { selectPeriodFromAudit(p.periode); switchTab(tab); } };
  }
  return { level: 'ok', title: `${name}: Lengkap (${meta.label})`, text: `${n(s.renaksiCount)} renaksi · ${n(s.evidenCount)} bukti · ${harian ? `${n(s.dailyCount)} harian` : `${n(s.realisasiCount)} realisasi`}.` };
}

function buildAuditItems(opsiRes, cfg) {
  const items = [];
  const skp = (state.skps || []).find((s) => String(s.id) === String(state.skpId)) || {};
  const st = getSkpStatusMeta(skp.status);
  items.push({ level: st.approved ? 'ok' : st.canCancel ? 'info' : 'warn', title: `SKP Tahunan ${skp.tahun || ''}: ${st.label}`, text: st.desc || '', btn: st.canSubmit ? 'Buka SKP Tahunan' : null, act: () => switchTab('skp2027') });

  const opsi = opsiRes && Array.isArray(opsiRes.opsi) ? opsiRes.opsi : [];
  const missing = opsi.filter((o) => o && o.exists === false && o.jenis_periode !== 'final');
  if (missing.length) items.push({ level: 'warn', title: `${missing.length} Triwulan Belum Ada`, text: `Belum ditambahkan: ${missing.map((o) => o.nama).join(', ')}`, btn: '+ Tambah Periode', act: () => openAddPeriodeModal() });
  else items.push({ level: 'ok', title: 'Semua Triwulan Q1–Q4 Tersedia', text: 'Tidak ada periode triwulan yang hilang.' });
  if (opsiRes && opsiRes.health && opsiRes.health.hasDuplicate === true) {
    items.push({ level: 'err', title: 'Terdeteksi Periode Duplikat', text: 'Bersihkan duplikat sebelum sinkronisasi PMM / Ruang GTK.', btn: 'Hapus Duplikat', act: () => clearDuplicatePeriods() });
  }

  (state.periods || []).forEach((p) => items.push(auditPeriodItem(p)));

  const link = String(cfg.defaultDriveLink || '').trim();
  if (!link) items.push({ level: 'warn', title: 'Link Google Drive Bawaan Belum Diatur', text: 'Simpan 1 link utama agar tidak perlu copas berulang.', btn: 'Atur Link', act: jumpToBuktiSetting });
  else {
    const info = getLinkSafetyInfo(link);
    const ok = info.level === 'ok';
    items.push({ level: ok ? 'ok' : 'warn', title: `Link Drive Bawaan: ${ok ? 'Valid & HTTPS' : 'Perlu Cek'}`, text: info.msg, btn: ok ? null : 'Perbaiki', act: jumpToBuktiSetting });
  }
  if (!String(cfg.defaultLokasi || '').trim()) items.push({ level: 'info', title: 'Kota Cetak Belum Diisi', text: 'Atur permanen agar cetak SKP/Evaluasi/PDF tidak perlu mengetik kota.', btn: 'Atur Kota', act: jumpToBuktiSetting });
  if (cfg.hasGeminiKey === true) items.push({ level: 'ok', title: `Gemini AI Aktif (${cfg.geminiModel || 'gemini'})`, text: 'Siap merapikan kalimat kegiatan & SKP Tahunan.' });
  else items.push({ level: 'info', title: 'Gemini AI Offline (Fallback Lokal)', text: 'Tetap berfungsi normal memakai template lokal.' });
  return items;
}

const AUDIT_BADGES = { ok: ['badge-ok', 'OK'], err: ['badge-err', 'Kritis'], warn: ['badge-warn', 'Cek'], info: ['badge-accent', 'Info'] };

async function runFullAudit() {
  const modal = $('auditModal'), summary = $('auditSummary'), list = $('auditList');
  if (!modal || !summary || !list) return;
  if (!state.connected || !state.skpId) { toast('Login dulu ke e-Kinerja sebelum menjalankan audit.', 'warn'); return; }
  if (!closeAuditDialog) closeAuditDialog = openDialog(modal, { onCancel: closeAuditModal });
  const closeBtn = modal.querySelector('.modal-actions button');
  if (closeBtn) closeBtn.focus();
  summary.textContent = 'Memindai seluruh periode, link Drive, dan status sistem...';
  list.textContent = 'Mohon tunggu sebentar...';
  try {
    const [opsiR, cfgR] = await Promise.allSettled([
      api(`/api/periode/opsi?skpId=${encodeURIComponent(state.skpId)}`, { silent: true, timeoutMs: PERIODE_OPSI_TIMEOUT_MS }),
      api('/api/settings', { silent: true }),
    ]);
    const opsi = opsiR.status === 'fulfilled' ? opsiR.value : null;
    const cfg = cfgR.status === 'fulfilled' && cfgR.value ? cfgR.value : state.settings || {};
    const items = buildAuditItems(opsi, cfg);
    const okCount = items.filter((i) => i.level === 'ok').length;
    const attention = items.filter((i) => i.level === 'warn' || i.level === 'err').length;
    const score = Math.round((okCount / Math.max(1, items.length)) * 100);
    summary.innerHTML = `Skor Kesiapan: <b>${score}%</b> · <span class="text-ok">${okCount} Aman</span> · <span class="text-warn">${attention} Perlu Cek</span>`;
    list.innerHTML = items.map((it, i) => {
      const [cls, label] = AUDIT_BADGES[it.level];
      return `<div class="audit-item" data-idx="${i}"><span class="badge ${cls}">${label}</span><div class="audit-text"><b>${esc(it.title)}</b><div class="muted">${esc(it.text)}</div></div>${it.btn ? `<button type="button" class="btn btn-sm">${esc(it.btn)}</button>` : ''}</div>`;
    }).join('');
    list.querySelectorAll('.audit-item').forEach((row) => {
      const btn = row.querySelector('button');
      const it = items[Number(row.dataset.idx)];
      if (btn) btn.addEventListener('click', () => { closeAuditModal(); it.act(); });
    });
  } catch (e) {
    summary.textContent = 'Audit gagal dijalankan.';
    list.innerHTML = `<span class="badge badge-err">${esc(e.message)}</span>`;
  }
}

/* ---------------------------------------------------------------- wiring ----- */

function planOnScreen() {
  const rows = (p) => !!(p && ((Array.isArray(p) && p.length) || (Array.isArray(p.rows) && p.rows.length) || (Array.isArray(p.items) && p.items.length)));
  return rows(state.dailyPlan) || rows(state.clonePlan) || rows(state.skpBuilderPlan);
}

// Escape with no dialog open (an open dialog, the evidence pull's too, takes Escape itself,
// core.js): the popover and the tour.
function closeLayersOnEscape() {
  closeSessionPopover(true);
  closeTour();
}

function wirePage() {
  document.querySelectorAll('.top-nav-btn, .mnav-btn, .pro-nav-btn').forEach((b) => {
    if (!b.dataset.bound) { b.dataset.bound = '1'; b.addEventListener('click', () => switchTab(b.dataset.tab)); }
  });
  const cmdInput = $('cmdInput');
  if (cmdInput) cmdInput.addEventListener('input', () => { state.cmdIdx = 0; renderCmdList(); });
  const pal = $('cmdPalette');
  if (pal) pal.addEventListener('click', (e) => { if (e.target === pal) closeCmdPalette(); });
  const layer = $('tourLayer');
  if (layer) layer.addEventListener('click', (e) => { if (e.target === layer) closeTour(); });

  window.addEventListener('error', (e) => {
    const msg = String((e && e.message) || '');
    if (!/ResizeObserver/.test(msg)) console.error('[UI-ERROR]', msg);
  });
  window.addEventListener('beforeunload', (e) => {
    stopLoginAutoDetect();
    if (planOnScreen()) { e.preventDefault(); e.returnValue = ''; }
  });

  document.addEventListener('keydown', (e) => {
    const mod = e.ctrlKey || e.metaKey;
    const key = String(e.key || '').toLowerCase();
    if (mod && key === 's' && state.activeTab === 'settings') { e.preventDefault(); saveSettings(); return; }
    if (mod && key === 'k') {
      e.preventDefault();
      closeSessionPopover();
      closeTour();
      if (state.cmdOpen) closeCmdPalette(); else openCmdPalette();
      return;
    }
    if (e.key === 'Escape') {
      closeLayersOnEscape();
      if (state.cmdOpen) closeCmdPalette();
      return;
    }
    if (state.cmdOpen) handleCmdPaletteKey(e);
  });

  window.addEventListener('scroll', () => {
    const y = window.scrollY || 0;
    const bar = $('scrollProgress');
    if (bar) bar.style.transform = `scaleX(${Math.min(1, y / Math.max(1, document.documentElement.scrollHeight - window.innerHeight))})`;
    const head = $('masthead');
    if (head) head.classList.toggle('is-scrolled', y > 12);
    // The smooth scroll to a tour step may outlast the 180 ms before the first placement: the
    // ring and the tip follow the element until it stands still.
    if (tour.active) placeTourOverlay();
  }, { passive: true });
  window.addEventListener('resize', () => { if (tour.active) placeTourOverlay(); });
}

wirePage();
bootPage();
