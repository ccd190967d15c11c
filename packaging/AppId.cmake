# The name the desktop entry, the metainfo and the icons share; desktops join them by it.
set(REVAZAVU_APP_ID org.revazavu.Downloader)
