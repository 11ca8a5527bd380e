#!/usr/bin/env python3
"""Writes the labelled request-matching set: library.tsv and requests.tsv.

  tests/data/request-matching/make-set.py        (rewrites both files beside it)

The library is songs.txt (real songs as a store or a ripper tags them) and, to reach a DJ's library size,
generated songs of made-up artists. The requests are written as clients type them on a phone: the
requested songs are drawn from songs.txt with a fixed seed and spelled with a client's slips, and a hand
list adds the songs that are not in the library, the songs asked for by a short name, and the songs of
which only another version is in the library. The slips are drawn at random, not chosen for what the
matcher does well; every request keeps the song its client meant as its label.

Python 3 only, no network; the same run always writes the same files.
"""

import os
import random
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
random.seed(20240615)

# --- the library ------------------------------------------------------------------------------------

real = []
with open(os.path.join(HERE, "songs.txt"), encoding="utf-8") as f:
    for line in f:
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            artist, title = line.split("|")
            real.append((artist, title))

FIRST = ["Amber", "Marcus", "Jolene", "Tobias", "Rosa", "Dexter", "Imani", "Calvin", "Nadia", "Felix", "Greta",
         "Omar", "Lena", "Jasper", "Priya", "Rafael", "Stella", "Hugo", "Tamsin", "Desmond", "Yara", "Caleb",
         "Inès", "Mateo", "Zoë", "Lukas", "Noor", "Sebastián", "Clara", "Ezra"]
LAST = ["Vance", "Holloway", "Reyes", "Quinn", "Moreau", "Lindqvist", "Okafor", "Castellano", "Brooks",
        "Marlowe", "Novak", "Asante", "Whitaker", "Delacroix", "Sørensen", "Kaminski", "Ferreira", "Hale",
        "Montgomery", "Achebe", "Nakamura", "Rivers", "Tran", "Bellamy", "Fontaine"]
BAND_A = ["Velvet", "Neon", "Midnight", "Golden", "Paper", "Electric", "Silver", "Crystal", "Wild", "Lonely",
          "Broken", "Northern", "Cosmic", "Atomic", "Sunset", "Glass", "Honey", "Desert", "Polar", "Hollow"]
BAND_B = ["Foxes", "Harbour", "Satellites", "Rivals", "Parade", "Arcade", "Pilots", "Orchard", "Lanterns",
          "Mirrors", "Tigers", "Echoes", "Sparrows", "Machines", "Saints", "Waves", "Ghosts", "Giants"]
WORDS = ["Love", "Night", "Dancing", "Heart", "Baby", "Time", "Fire", "Sweet", "Dream", "Rain", "Summer",
         "Forever", "Crazy", "Little", "Home", "Girl", "Moon", "Light", "Wild", "Blue", "Golden", "River",
         "Stay", "Tonight", "Together", "Happy", "Angel", "Street", "Shine", "Lover", "Dance", "Party",
         "Sugar", "Honey", "Thunder", "Paradise", "Fever", "Magic", "Body", "Music", "City", "Stars",
         "Feeling", "Hold", "Run", "Closer", "Higher", "Wonder", "Kiss", "Storm", "Shadow", "Hello"]
LINK = ["in the", "of", "and", "on the", "with", "to", "for", "my", "your", "me"]
TAILS = [""] * 12 + [" (Remix)", " - Radio Edit", " (Live)", " (Acoustic)", " - Extended Mix",
                     " (feat. Tamsin Hale)", " - Remastered 2015"]

filler_artists = set()
while len(filler_artists) < 150:
    kind = random.randrange(3)
    if kind == 0:
        filler_artists.add(random.choice(FIRST) + " " + random.choice(LAST))
    elif kind == 1:
        filler_artists.add("The " + random.choice(BAND_A) + " " + random.choice(BAND_B))
    else:
        filler_artists.add(random.choice(BAND_A) + " " + random.choice(BAND_B))
filler = []
for artist in sorted(filler_artists):
    titles = set()
    for _ in range(random.randint(4, 13)):
        t = random.choice(WORDS)
        for _ in range(random.randrange(3)):
            t += " " + (random.choice(LINK) + " " if random.randrange(2) else "") + random.choice(WORDS)
        titles.add(t + random.choice(TAILS))
    filler += [(artist, t) for t in sorted(titles)]


def file_name(text):
    return "".join("-" if c in '/\\:?*"' else c for c in text)


rows = [(a, t, "/music/%s/%s.mp3" % (file_name(a), file_name(t))) for a, t in real + filler]
# Add Music walks the music folder, so the rows come in the order of their paths.
rows.sort(key=lambda r: r[2])
key_of = {}
with open(os.path.join(HERE, "library.tsv"), "w", encoding="utf-8") as f:
    f.write("key\tartist\ttitle\tpath\n")
    for i, (a, t, p) in enumerate(rows, 1):
        key = "L%04d" % i
        key_of[(a, t)] = key
        f.write("%s\t%s\t%s\t%s\n" % (key, a, t, p))

# --- a client's slips ---------------------------------------------------------------------------------


def no_accents(s):
    return "".join(c for c in unicodedata.normalize("NFKD", s) if not unicodedata.combining(c))


def word_typo(word):
    i = random.randrange(1, len(word) - 1)
    kind = random.randrange(4)
    if kind == 0:  # two letters swapped
        return word[:i] + word[i + 1] + word[i] + word[i + 2:]
    if kind == 1:  # a letter left out
        return word[:i] + word[i + 1:]
    if kind == 2:  # a letter doubled
        return word[:i] + word[i] + word[i:]
    near = {"a": "s", "e": "r", "i": "o", "o": "i", "u": "y", "n": "m", "m": "n", "r": "t", "t": "r", "s": "a",
            "l": "k", "c": "v", "d": "f", "g": "h", "h": "g"}
    c = word[i].lower()
    return word[:i] + near.get(c, c) + word[i + 1:]


def typo(text):
    words = text.split(" ")
    long_ones = [i for i, w in enumerate(words) if sum(ch.isalpha() for ch in w) >= 4 and w.isalpha()]
    if not long_ones:
        return None
    i = random.choice(long_ones)
    words[i] = word_typo(words[i])
    return " ".join(words)


def split_featured(title):
    for opener in ("(feat. ", "[feat. ", "(with ", "[with "):
        at = title.find(opener)
        if at > 0:
            close = title.find(")" if opener[0] == "(" else "]", at)
            return title[:at].rstrip() + title[close + 1:], title[at + len(opener):close]
    return None


VERSION_MARKS = (" - ", " (Live", " (Remix", " (Taylor's")


def base_title(title):
    for mark in VERSION_MARKS:
        at = title.find(mark)
        if at > 0:
            return title[:at]
    return title


def slip_accents(a, t):
    if no_accents(a + t) == a + t:
        return None
    return no_accents(a), no_accents(t)


def slip_apostrophes(a, t):
    if "'" not in t and "'" not in a:
        return None
    if random.randrange(3) == 0:
        return a.replace("'", "\u2019"), t.replace("'", "\u2019")
    return a.replace("'", ""), t.replace("'", "")


# Groups people often name with a "The" their tags go without.
ADD_THE = {"Eagles", "Bee Gees", "Black Eyed Peas", "Backstreet Boys", "Spice Girls", "Village People",
           "Gipsy Kings", "Commodores", "Vengaboys", "Jonas Brothers", "Jackson 5", "Chemical Brothers",
           "Lumineers", "Scissor Sisters", "Trammps", "Weather Girls", "Gap Band"}


def slip_the(a, t):
    if a.startswith("The "):
        return a[4:], t
    if a in ADD_THE:
        return "The " + a, t
    return None


def is_group(artist):
    """A band or a duo whose name holds an "&", as against two artists singing together."""
    duos = {"Hall & Oates", "Mumford & Sons", "Brooks & Dunn", "Macklemore & Ryan Lewis", "Simon & Garfunkel"}
    return artist in duos or ", " in artist or " & The " in artist or " & His " in artist


def slip_featured(a, t):
    split = split_featured(t)
    if split:
        rest, who = split
        way = random.randrange(4)
        if way == 0:
            return a + " feat. " + who, rest
        if way == 1:
            return a + " ft " + who, rest
        if way == 2:
            return a, rest + " ft. " + who
        return who, rest  # the featured singer taken for the artist
    for mark in (" feat. ", " & "):
        if mark in a and not (mark == " & " and is_group(a)):
            main, who = a.split(mark, 1)
            return (main, t + " feat. " + who) if random.randrange(2) else (main, t)
    return None


def slip_version_dropped(a, t):
    b = base_title(t)
    return (a, b) if b != t else None


def slip_version_added(a, t):
    if base_title(t) != t:
        return None
    return a, t + random.choice([" (Radio Edit)", " - Remix", " (Live)", " - Extended", " (Remastered)"])


def slip_lower(a, t):
    return a.lower(), t.lower()


def slip_typo(a, t):
    typed = typo(t)
    return (a, typed) if typed else None


def slip_shortened(a, t):
    b = base_title(t)
    if "(" in b and not b.startswith("("):
        return a, b[:b.find("(")].rstrip()
    words = b.split(" ")
    if len(words) < 4:
        return None
    return a, " ".join(words[:random.randrange(2, len(words) - 1)])


def slip_artist_typo(a, t):
    typed = typo(a)
    return (typed, t) if typed else None


def slip_no_artist(a, t):
    return "", t


def slip_and(a, t):
    if "&" in a:
        return a.replace("&", "and"), t
    if " and " in a.lower():
        return a.replace(" and ", " & "), t
    return None


def slip_punctuation(a, t):
    stripped = " ".join("".join(c for c in t if c.isalnum() or c in " '").split())
    return (a, stripped) if stripped != t else None


SLIPS = [  # (weight, what the client did, how)
    (8, "accents left out", slip_accents),
    (10, "apostrophes left out or curly", slip_apostrophes),
    (6, "'The' added or left out", slip_the),
    (8, "featured artist moved or left out", slip_featured),
    (6, "version words left out", slip_version_dropped),
    (5, "version words added", slip_version_added),
    (10, "all lower case", slip_lower),
    (12, "a typo in the title", slip_typo),
    (6, "title shortened", slip_shortened),
    (3, "a typo in the artist", slip_artist_typo),
    (4, "no artist", slip_no_artist),
    (4, "'&' and 'and' swapped", slip_and),
    (5, "punctuation left out", slip_punctuation),
]


def spell(artist, title):
    """The request as a client types it, and what the client did, in words."""
    count = random.choices([0, 1, 2, 3], weights=[20, 45, 28, 7])[0]
    done = []
    a, t = artist, title
    tries = 0
    while len(done) < count and tries < 30:
        tries += 1
        weight, what, slip = random.choices(SLIPS, weights=[s[0] for s in SLIPS])[0]
        if what in done:
            continue
        result = slip(a, t)
        if result and result[1].strip() and result != (a, t):
            a, t = result
            done.append(what)
    return a, t, "; ".join(done) if done else "as tagged"


# --- the requests -------------------------------------------------------------------------------------

requests = []  # (artist, title, key or "-", note); keys of the same recording are given with spaces between

# Songs of the library, drawn at random among the real ones; a title several artists share is asked for
# with its artist.
titles_by_text = {}
for a, t in real:
    titles_by_text.setdefault(base_title(t).lower(), []).append(a)
# A live take or a remix is asked for by name (the hand list below): a client who types the song's name
# alone means the song as released, which the slips above would otherwise make of a drawn remix.
PLAIN_EDITIONS = ("remaster", "radio edit", "single version", "taylor's version")


def plain(title):
    version = title[len(base_title(title)):].lower()
    return version == "" or any(p in version for p in PLAIN_EDITIONS)


originals = {(a, base_title(t).lower()) for a, t in real if plain(t)}


def asked_by_name(artist, title):
    return plain(title) or (artist, base_title(title).lower()) not in originals


drawn = random.sample([s for s in real if asked_by_name(*s)], 250)
for artist, title in drawn:
    a, t, note = spell(artist, title)
    if not a and len(titles_by_text[base_title(title).lower()]) > 1:
        a, t, note = artist, t, note.replace("no artist", "").strip("; ") or "as tagged"
    requests.append((a, t, key_of[(artist, title)], note))

# Asked for by the name people know the song by, or with the wrong artist for a cover they mean.
HAND = [
    ("Rolling Stones", "Satisfaction", ("The Rolling Stones", "(I Can't Get No) Satisfaction"), "short name"),
    ("Otis Redding", "Dock of the Bay", ("Otis Redding", "(Sittin' On) the Dock of the Bay"), "short name"),
    ("James Brown", "Sex Machine", ("James Brown", "Get Up (I Feel Like Being a) Sex Machine"), "short name"),
    ("James Brown", "I Feel Good", ("James Brown", "I Got You (I Feel Good)"), "short name"),
    ("Elton John", "Rocket Man", ("Elton John", "Rocket Man (I Think It's Going to Be a Long Long Time)"),
     "short name"),
    ("Beastie Boys", "Fight for Your Right", ("Beastie Boys", "(You Gotta) Fight for Your Right (To Party!)"),
     "short name"),
    ("Isley Brothers", "Shout", ("The Isley Brothers", "Shout, Pts. 1 & 2"), "short name; 'The' left out"),
    ("Vengaboys", "Vengabus", ("Vengaboys", "We Like to Party! (The Vengabus)"), "short name"),
    ("Las Ketchup", "Asereje", ("Las Ketchup", "The Ketchup Song (Aserejé)"), "short name; accents left out"),
    ("Whitney Houston", "I Wanna Dance With Somebody", ("Whitney Houston", "I Wanna Dance with Somebody (Who Loves Me)"),
     "as tagged, shortened"),
    ("Beyonce", "Crazy in Love ft Jay Z", ("Beyoncé", "Crazy in Love (feat. Jay-Z)"),
     "accents left out; featured artist moved"),
    ("Journey", "Dont Stop Believin", ("Journey", "Don't Stop Believin'"), "apostrophes left out"),
    ("Killers", "Mr Brightside", ("The Killers", "Mr. Brightside"), "'The' left out; punctuation left out"),
    ("Mark Ronson", "Uptown Funk feat. Bruno Mars", ("Mark Ronson", "Uptown Funk (feat. Bruno Mars)"),
     "featured artist unbracketed"),
    ("Bruno Mars", "Uptown Funk", ("Mark Ronson", "Uptown Funk (feat. Bruno Mars)"), "featured singer as the artist"),
    ("Amy Winehouse", "Valerie", ("Amy Winehouse", "Valerie"), "as tagged"),
    ("Earth Wind and Fire", "September", ("Earth, Wind & Fire", "September"), "'&' written out; commas left out"),
    ("Kool and the Gang", "Celebration", ("Kool & The Gang", "Celebration"), "'&' written out"),
    ("Black Eyed Peas", "I Gotta Feelin", ("The Black Eyed Peas", "I Gotta Feeling"), "'The' left out; typo"),
    ("Pink", "Raise Your Glass", ("P!nk", "Raise Your Glass"), "artist spelled out"),
    ("Bieber", "Sorry", ("Justin Bieber", "Sorry"), "surname only"),
    ("Sinatra", "Fly Me to the Moon", ("Frank Sinatra", "Fly Me to the Moon"), "surname only"),
    ("Michael Buble", "Everything", ("Michael Bublé", "Everything"), "accents left out"),
    ("Beyonce", "Single Ladies", ("Beyoncé", "Single Ladies (Put a Ring on It)"), "accents left out; shortened"),
    ("Outkast", "Hey Ya", ("Outkast", "Hey Ya!"), "punctuation left out"),
    ("Lady Gaga and Bradley Cooper", "Shallow", ("Lady Gaga & Bradley Cooper", "Shallow"), "'&' written out"),
    ("Bradley Cooper", "Shallow", ("Lady Gaga & Bradley Cooper", "Shallow"), "second singer of a duet"),
    ("Daddy Yankee", "Despacito", ("Luis Fonsi & Daddy Yankee", "Despacito"), "second singer of a duet"),
    ("Rihanna", "This Is What You Came For", ("Calvin Harris feat. Rihanna", "This Is What You Came For"),
     "featured singer as the artist"),
    ("Pitbull", "Timber ft Kesha", ("Pitbull", "Timber (feat. Ke$ha)"), "featured artist moved and spelled out"),
    ("Tiesto", "Red Lights", ("Tiësto", "Red Lights"), "accents left out"),
    ("Motley Crue", "Kickstart My Heart", ("Mötley Crüe", "Kickstart My Heart"), "accents left out"),
    ("Edith Piaf", "La Vie En Rose", ("Édith Piaf", "La vie en rose"), "accents left out"),
    ("Sigur Ros", "Hoppipolla", ("Sigur Rós", "Hoppípolla"), "accents left out"),
    ("Bjork", "Its oh so quiet", ("Björk", "It's Oh So Quiet"), "accents and apostrophe left out; lower case"),
    ("Maneskin", "Beggin", ("Måneskin", "Beggin'"), "accents and apostrophe left out"),
    ("Salt N Pepa", "Push It", ("Salt-N-Pepa", "Push It"), "dashes left out"),
    ("Run DMC", "Its Tricky", ("Run-DMC", "It's Tricky"), "dash and apostrophe left out"),
    ("Guns and Roses", "Sweet Child of Mine", ("Guns N' Roses", "Sweet Child o' Mine"), "artist and title as said"),
    ("ACDC", "Highway to Hell", ("AC/DC", "Highway to Hell"), "slash left out"),
    ("AC DC", "Thunderstruck", ("AC/DC", "Thunderstruck"), "slash as a space"),
    ("Hall and Oates", "You Make My Dreams Come True", ("Hall & Oates", "You Make My Dreams"), "title as sung"),
    ("Lou Bega", "Mambo No 5", ("Lou Bega", "Mambo No. 5 (A Little Bit of...)"), "dot left out; shortened"),
    ("Bryan Adams", "Summer of 69", ("Bryan Adams", "Summer of '69"), "apostrophe left out"),
    ("", "Cha Cha Slide", ("DJ Casper", "Cha Cha Slide"), "no artist"),
    ("", "Cupid Shuffle", ("Cupid", "Cupid Shuffle"), "no artist"),
    ("", "YMCA", ("Village People", "Y.M.C.A."), "no artist; dots left out"),
    ("", "Macarena", ("Los Del Mar", "Macarena"), "no artist"),
    ("Queen", "Bohemian Rhapsody", ("Queen", "Bohemian Rhapsody - Remastered 2011"), "as said"),
    ("Queen", "Dont Stop Me Now", ("Queen", "Don't Stop Me Now - Remastered 2011"), "apostrophe left out"),
    ("The Beatles", "Twist & Shout", ("The Beatles", "Twist and Shout - Remastered 2009"), "'&' for 'and'"),
    ("Beatles", "Here Comes The Sun", ("The Beatles", "Here Comes the Sun - Remastered 2009"), "'The' left out"),
    ("Tears for Fears", "Shout", ("Tears for Fears", "Shout"), "as tagged"),
    ("Lionel Richie", "All Night Long", ("Lionel Richie", "All Night Long (All Night)"), "shortened"),
    ("Marvin Gaye", "Aint No Mountain High Enough", ("Marvin Gaye & Tammi Terrell", "Ain't No Mountain High Enough"),
     "first singer of a duet; apostrophe left out"),
    ("Ed Sheeran ft Beyonce", "Perfect", ("Ed Sheeran", "Perfect Duet (with Beyoncé)"), "the duet asked for"),
    ("Dua Lipa", "Levitating", ("Dua Lipa", "Levitating"), "as tagged"),
    ("Dua Lipa feat DaBaby", "Levitating", ("Dua Lipa", "Levitating (feat. DaBaby)"), "featured artist moved"),
    ("Calvin Harris", "Feel So Close", ("Calvin Harris", "Feel So Close - Radio Edit"), "version words left out"),
    ("Avicii", "Levels", ("Avicii", "Levels - Radio Edit"), "version words left out"),
    ("Silento", "Watch Me Whip Nae Nae", ("Silentó", "Watch Me (Whip / Nae Nae)"), "accents and brackets left out"),
    ("Soulja Boy", "Crank That", ("Soulja Boy Tell 'Em", "Crank That (Soulja Boy)"), "artist shortened"),
    ("Cee-Lo Green", "Forget You", ("Cee Lo Green", "Forget You"), "dash added"),
    ("Fun", "We Are Young", ("Fun.", "We Are Young (feat. Janelle Monáe)"), "dot left out"),
    ("Nsync", "Bye Bye Bye", ("*NSYNC", "Bye Bye Bye"), "star left out"),
    ("Florence and the Machine", "Dog Days Are Over", ("Florence + The Machine", "Dog Days Are Over"), "'+' written out"),
    ("Portugal the Man", "Feel It Still", ("Portugal. The Man", "Feel It Still"), "dot left out"),
    ("Panic at the Disco", "High Hopes", ("Panic! at the Disco", "High Hopes"), "punctuation left out"),
    ("Chainsmokers", "Closer", ("The Chainsmokers", "Closer (feat. Halsey)"), "'The' left out"),
    ("Chainsmokers ft Halsey", "Closer", ("The Chainsmokers", "Closer (feat. Halsey)"), "'The' and featured moved"),
    ("Jawsh 685", "Savage Love", ("Jawsh 685 & Jason Derulo", "Savage Love (Laxed - Siren Beat)"), "first of a duet"),
    ("Lil Nas X", "Old Town Road", ("Lil Nas X", "Old Town Road (feat. Billy Ray Cyrus) - Remix"), "shortened"),
    ("Elton John and Dua Lipa", "Cold Heart", ("Elton John & Dua Lipa", "Cold Heart - PNAU Remix"), "shortened"),
    ("Dan and Shay", "Speechless", ("Dan + Shay", "Speechless"), "'+' written out"),
    ("Kenny Rogers and Dolly Parton", "Islands In The Stream", ("Kenny Rogers & Dolly Parton", "Islands in the Stream"),
     "'&' written out"),
    ("Shaboozey", "Bar Song", ("Shaboozey", "A Bar Song (Tipsy)"), "shortened from the front"),
    ("Peggy Gou", "Nanana", ("Peggy Gou", "(It Goes Like) Nanana"), "short name"),
    ("Beyonce", "Texas Hold Em", ("Beyoncé", "Texas Hold 'Em"), "accents and apostrophe left out"),
    ("Sabrina Carpenter", "Expresso", ("Sabrina Carpenter", "Espresso"), "misspelled title"),
    ("Teddy Swims", "Loose Control", ("Teddy Swims", "Lose Control"), "misspelled title"),
    ("Rhianna", "Umbrella", ("Rihanna", "Umbrella (feat. Jay-Z)"), "misspelled artist"),
    ("Beyonce", "Drunk in Love", ("Beyoncé", "Drunk in Love (feat. Jay-Z)"), "accents left out"),
    ("Micheal Jackson", "Billie Jean", ("Michael Jackson", "Billie Jean"), "misspelled artist"),
    ("Whitney Huston", "I Will Always Love You", ("Whitney Houston", "I Will Always Love You"), "misspelled artist"),
]
# A version asked for by name.
HAND += [
    ("Queen", "Bohemian Rhapsody Live Aid", ("Queen", "Bohemian Rhapsody (Live Aid)"), "live version asked for"),
    ("Amy Winehouse", "Valerie (Live)", ("Amy Winehouse", "Valerie - Live at BBC"), "live version asked for"),
    ("Beyonce", "Crazy in Love (Live)", ("Beyoncé", "Crazy in Love (feat. Jay-Z) - Live"), "live version asked for"),
    ("Mark Ronson", "Uptown Funk Dave Aude Remix", ("Mark Ronson", "Uptown Funk (feat. Bruno Mars) - Dave Audé Remix"),
     "remix asked for"),
    ("Journey", "Don't Stop Believin' - Live", ("Journey", "Don't Stop Believin' (Live in Houston 1981)"),
     "live version asked for"),
    ("Killers", "Mr Brightside (Thin White Duke Mix)",
     ("The Killers", "Mr. Brightside - Jacques Lu Cont's Thin White Duke Mix"), "remix asked for"),
    ("Whitney Houston", "I Wanna Dance With Somebody (Remix)",
     ("Whitney Houston", "I Wanna Dance with Somebody (Who Loves Me) - Remix"), "remix asked for"),
    ("the weeknd & ariana grande", "save your tears remix", ("The Weeknd & Ariana Grande", "Save Your Tears (Remix)"),
     "remix asked for"),
    ("Isley Brothers", "Shout (Live)", ("The Isley Brothers", "Shout - Live"), "live version asked for"),
    ("Eagles", "Hotel California Live", ("Eagles", "Hotel California - Live on MTV, 1994"), "live version asked for"),
]

# Only another version of the song is in the library: the DJ would still play the one there.
OTHER_VERSION = [
    ("Oasis", "Wonderwall (Live)", ("Oasis", "Wonderwall"), "live asked for; studio and remaster in library"),
    ("Adele", "Someone Like You (Live at the Royal Albert Hall)", ("Adele", "Someone Like You"), "live asked for"),
    ("Elvis Presley", "A Little Less Conversation", ("Elvis Presley", "A Little Less Conversation - JXL Radio Edit Remix"),
     "original asked for; only the remix in library"),
    ("Los Del Rio", "Macarena", ("Los del Río", "Macarena - Bayside Boys Remix"),
     "original asked for; only the remix of this artist in library"),
    ("Tiesto", "The Business (Extended Mix)", ("Tiësto", "The Business"), "extended mix asked for"),
    ("Mr Probz", "Waves", ("Mr. Probz", "Waves - Robin Schulz Radio Edit"), "original asked for; only the edit"),
    ("Lizzo", "Juice (Remix)", ("Lizzo", "Juice"), "remix asked for"),
    ("Coldplay", "Yellow - Live in Buenos Aires", ("Coldplay", "Yellow"), "live asked for"),
    ("Kool and the Gang", "Get Down On It (Extended)", ("Kool & The Gang", "Get Down on It"), "extended asked for"),
    ("Eagles", "Hotel California (Remastered)", ("Eagles", "Hotel California"), "remaster asked for"),
]
NOT_IN_LIBRARY = [
    ("Beyonce", "Formation"), ("Adele", "When We Were Young"), ("Bruno Mars", "When I Was Your Man"),
    ("Ed Sheeran", "Shivers"), ("Ed Sheeran", "Supermarket Flowers"), ("Queen", "Killer Queen"),
    ("Journey", "Open Arms"), ("ABBA", "Chiquitita"), ("Coldplay", "Paradise"), ("Michael Jackson", "Bad"),
    ("Whitney Houston", "Saving All My Love for You"), ("Madonna", "Music"), ("Rihanna", "Rude Boy"),
    ("Drake", "In My Feelings"), ("Dua Lipa", "Houdini"), ("Harry Styles", "Golden"), ("Kylie Minogue", "Padam Padam"),
    ("Lizzo", "Truth Hurts"), ("Bon Jovi", "Bad Medicine"), ("Katy Perry", "Dark Horse"),
    ("Usher", "Love in This Club"), ("Elton John", "Bennie and the Jets"), ("Stevie Wonder", "Higher Ground"),
    ("Earth Wind & Fire", "Sing a Song"), ("Kool and the Gang", "Jungle Boogie"), ("Bee Gees", "Tragedy"),
    ("Michael Buble", "Home"), ("Frank Sinatra", "That's Life"), ("Maroon 5", "Payphone"),
    ("Justin Timberlake", "Suit & Tie"), ("Black Eyed Peas", "Meet Me Halfway"), ("The Killers", "Read My Mind"),
    ("Oasis", "Live Forever"), ("Arctic Monkeys", "505"), ("Lady Gaga", "Telephone"), ("Ariana Grande", "Positions"),
    ("Shakira", "La Tortura"), ("Daddy Yankee", "Con Calma"), ("Avicii", "Waiting for Love"),
    ("David Guetta", "Hey Mama"), ("Sia", "Unstoppable"), ("Green Day", "Holiday"), ("Taylor Swift", "Our Song"),
    ("Coldplay", "Hymn for the Weekend"), ("Post Malone", "Rockstar"), ("Elvis Presley", "Love Me Tender"),
    ("The Beatles", "Yesterday"), ("Justin Bieber", "Yummy"), ("Britney Spears", "Crazy"), ("Madonna", "Frozen"),
    ("Bruno Mars", "Talking to the Moon"), ("Rihanna", "Desperado"),
    ("Adele", "Hometown Glory"), ("Lionel Richie", "Say You, Say Me"), ("Pitbull", "Hotel Room Service"),
    ("Vanessa Carlton", "A Thousand Miles"), ("Wheatus", "Teenage Dirtbag"),
    ("The Proclaimers", "I'm Gonna Be (500 Miles)"), ("Baha Men", "Who Let the Dogs Out"),
    ("Natasha Bedingfield", "Unwritten"), ("Alanis Morissette", "Ironic"), ("Semisonic", "Closing Time"),
    ("Men at Work", "Down Under"), ("The Bangles", "Walk Like an Egyptian"),
    ("Bobby McFerrin", "Don't Worry Be Happy"), ("Kenny Loggins", "Danger Zone"), ("Olivia Newton John", "Physical"),
    ("Starship", "Nothing's Gonna Stop Us Now"), ("Cheap Trick", "I Want You to Want Me"),
    ("Silk Sonic", "Leave the Door Open"), 
    ("", "Dancing in the Moonlight"), ("", "Sweet Home Chicago"), ("", "Hava Nagila"),
    ("", "The Chicken Dance"), ("", "Electric Slide"), ("", "Wobble"), ("", "first dance song tba"),
]
for a, t, (ra, rt), note in HAND:
    requests.append((a, t, key_of[(ra, rt)], note))
for a, t, (ra, rt), note in OTHER_VERSION:
    requests.append((a, t, key_of[(ra, rt)], "other version only: " + note))
for a, t in NOT_IN_LIBRARY:
    # Slips of their own now and then, as for the songs in the library.
    typed_a, typed_t, note = spell(a, t) if random.randrange(3) == 0 else (a, t, "as typed")
    requests.append((typed_a, typed_t, "-", "not in library; " + note))

# The same recording filed under each of its artists: any of the files is the right one.
SAME_RECORDING = [
    [("Queen", "Under Pressure - Remastered 2011"), ("Queen & David Bowie", "Under Pressure"),
     ("David Bowie", "Under Pressure")],
    [("Shawn Mendes & Camila Cabello", "Señorita"), ("Camila Cabello", "Señorita")],
    [("Jason Derulo", "Savage Love (Laxed - Siren Beat)"), ("Jawsh 685 & Jason Derulo", "Savage Love (Laxed - Siren Beat)")],
    [("Earth, Wind & Fire", "Boogie Wonderland"), ("Earth, Wind & Fire & The Emotions", "Boogie Wonderland")],
    [("Bill Withers", "Just the Two of Us"), ("Grover Washington Jr.", "Just the Two of Us (feat. Bill Withers)")],
    [("Zedd", "Stay (with Alessia Cara)"), ("Zedd & Alessia Cara", "Stay")],
]
alternatives = {}
for group in SAME_RECORDING:
    keys = sorted(key_of[song] for song in group)
    for k in keys:
        alternatives[k] = keys
requests = [(a, t, " ".join(alternatives.get(key, [key])), note) for a, t, key, note in requests]

random.shuffle(requests)
by_key = {key_of[(a, t)]: (a, t) for a, t in key_of}
with open(os.path.join(HERE, "requests.tsv"), "w", encoding="utf-8") as f:
    f.write("artist\ttitle\tright\tlibrary song\tnote\n")
    for a, t, key, note in requests:
        song = " or ".join("%s - %s" % by_key[k] for k in key.split()) if key != "-" else "not in library"
        f.write("%s\t%s\t%s\t%s\t%s\n" % (a, t, key, song, note))
print("library.tsv: %d songs; requests.tsv: %d requests, %d not in library"
      % (len(rows), len(requests), sum(1 for r in requests if r[2] == "-")))
