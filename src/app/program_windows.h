#pragma once

// The program's six windows, created in their fixed order. Only the entry (and the start-up benchmark)
// include this: it joins the windows of every subsystem.

#include "calendar_view.h"
#include "frm_home.h"
#include "frm_mp3.h"
#include "frm_mp3_edit.h"
#include "frm_music_search.h"
#include "frm_settings.h"
#include "frm_vdj.h"
#include "job_runner.h"
#include "prompts.h"

struct ProgramWindows {
    ProgramWindows(const ServiceSettings& settings, const ProfileStore& store)
        // The main window comes first: creating it loads the profile the other windows read.
        : home(settings, store),
          frmSettings(home, settings, store),
          frmMp3(settings, home.profile(), &home),
          frmMusicSearch(home.profile(), &home),
          frmMP3Edit(home.profile(), frmMusicSearch.logic(), &home),
          frmVDJ(home.profile(), &home),
          calendarView(home.service(), home.profile(), frmMusicSearch.database(), jobs, prompts())
    {
        home.setWindows(&frmSettings, &frmMp3, &frmMusicSearch, &frmVDJ);
        frmMusicSearch.setTagEditor(&frmMP3Edit, [this] { frmMP3Edit.takeSong(); });
        home.setCalendarView(&calendarView, [this] { calendarView.Calendar1Click(); });
    }

    TfrmHome home;
    TfrmSettings frmSettings;
    TfrmMp3 frmMp3;
    TfrmMusicSearch frmMusicSearch;
    TfrmMP3Edit frmMP3Edit;
    TfrmVDJ frmVDJ;
    // The calendar's long work; it ends, waiting for what still runs, before the music database goes.
    JobRunner jobs;
    // Part of the main window, made last because it looks songs up in the music database.
    TCalendarView calendarView;
};
