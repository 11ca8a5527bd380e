#pragma once

// The program's windows, created in their fixed order over the application object. Only the entry
// (and the benchmarks) include this: it joins the windows of every subsystem.

#include "calendar_view.h"
#include "frm_home.h"
#include "frm_mp3.h"
#include "frm_mp3_edit.h"
#include "frm_music_search.h"
#include "frm_outbox.h"
#include "frm_settings.h"
#include "frm_vdj.h"
#include "tandrel_core.h"

struct ProgramWindows {
    explicit ProgramWindows(TandrelCore& core)
        // The main window comes first: creating it loads the profile, which names the music database the
        // windows after it need. A database that cannot be opened throws DatabaseError, and the start ends
        // with its message.
        : home(core),
          frmSettings(home, core.settings(), core.profileStore(), core.prompts()),
          frmMp3(core.settings(), core.jobs(), core.profile(), core.prompts(), &home),
          frmMusicSearch(core.openSongs(), core.jobs(), core.profile(), core.prompts(), &home),
          frmMP3Edit(core.songs(), core.songSender(), core.prompts(), &home),
          frmVDJ(core.profile(), core.prompts(), &home),
          calendarView(core.service(), core.profile(), core.songs(), core.jobs(), core.prompts()),
          frmOutbox(core.outbox(), core.jobs(), core.prompts(), &home)
    {
        home.setWindows(&frmSettings, &frmMp3, &frmMusicSearch, &frmVDJ, &frmOutbox);
        home.showWaiting();
        frmMusicSearch.setTagEditor(&frmMP3Edit, &core.selection());
        QObject::connect(&core.selection(), &Selection::editorSongChanged, &frmMP3Edit, &TfrmMP3Edit::open);
        home.setCalendarView(&calendarView, [this] { calendarView.Calendar1Click(); });
        calendarView.setOutbox(&core.outbox());
        frmMp3.sync().setRequestsInFlight(core.settings().syncRequestsInFlight);
        frmMusicSearch.sync().setRequestsInFlight(core.settings().syncRequestsInFlight);
    }

    TfrmHome home;
    TfrmSettings frmSettings;
    TfrmMp3 frmMp3;
    TfrmMusicSearch frmMusicSearch;
    TfrmMP3Edit frmMP3Edit;
    TfrmVDJ frmVDJ;
    // Part of the main window, made last because it looks songs up in the music database.
    TCalendarView calendarView;
    TfrmOutbox frmOutbox;
};
