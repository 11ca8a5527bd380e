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
#include "music_search.h"
#include "song_repository.h"
#include "prompts.h"
#include "selection.h"
#include "song_sender.h"

struct ProgramWindows {
    ProgramWindows(const ServiceSettings& settings, const ProfileStore& store)
        // The main window comes first: creating it loads the profile the other windows read.
        : home(settings, store),
          frmSettings(home, settings, store),
          frmMp3(settings, jobs, home.profile(), &home),
          frmMusicSearch(opened(musicDatabase, home.profile()), jobs, home.profile(), &home),
          sender(home.profile()),
          frmMP3Edit(musicDatabase, sender, prompts(), &home),
          frmVDJ(home.profile(), &home),
          calendarView(home.service(), home.profile(), musicDatabase, jobs, prompts())
    {
        home.setWindows(&frmSettings, &frmMp3, &frmMusicSearch, &frmVDJ);
        frmMusicSearch.setTagEditor(&frmMP3Edit, &selection);
        QObject::connect(&selection, &Selection::editorSongChanged, &frmMP3Edit, &TfrmMP3Edit::open);
        home.setCalendarView(&calendarView, [this] { calendarView.Calendar1Click(); });
    }

    // The program cannot run without the music database: one that cannot be opened throws DatabaseError,
    // and the start ends with its message.
    static SongRepository& opened(SongRepository& database, const Tprofile& profile)
    {
        MusicSearch::openMusicDatabase(database, profile);
        return database;
    }

    // Before the windows, so that they go first: the runner then waits for the jobs still running, which
    // may use the database, before the database closes.
    SongRepository musicDatabase;
    JobRunner jobs;
    Selection selection;
    TfrmHome home;
    TfrmSettings frmSettings;
    TfrmMp3 frmMp3;
    TfrmMusicSearch frmMusicSearch;
    HttpsSongSender sender;
    TfrmMP3Edit frmMP3Edit;
    TfrmVDJ frmVDJ;
    // Part of the main window, made last because it looks songs up in the music database.
    TCalendarView calendarView;
};
