# What a desktop install needs beyond the programs (each folder installs its own program):
# the desktop entry, the AppStream metainfo, the icon in the hicolor theme, the udev rule for the
# settop, and the .deb that carries all of it.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/AppId.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/UdevRule.cmake)

set(REVAZAVU_USB_ID "" CACHE STRING
    "The settop's USB id as vvvv:pppp (hex); when set, a udev rule gives the seat's user access")
# udev reads /usr/lib/udev/rules.d and /usr/local/lib/udev/rules.d, so the prefix-relative
# default serves both the package and a plain install.
set(REVAZAVU_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule goes (relative to the install prefix, or absolute)")

set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

# The metainfo names the settop as hardware it serves, so software centres can offer the
# program when the box is plugged in.
set(REVAZAVU_METAINFO_MODALIAS "")
if(REVAZAVU_USB_ID)
    revazavu_split_usb_id("${REVAZAVU_USB_ID}" usb_vendor usb_product)
    # Modaliases spell the ids in upper case.
    string(TOUPPER "${usb_vendor}" usb_vendor)
    string(TOUPPER "${usb_product}" usb_product)
    set(REVAZAVU_METAINFO_MODALIAS "\n    <modalias>usb:v${usb_vendor}p${usb_product}d*</modalias>")
endif()
configure_file(${packaging_dir}/${REVAZAVU_APP_ID}.metainfo.xml.in
               ${packaging_out}/${REVAZAVU_APP_ID}.metainfo.xml @ONLY)

# The desktop files only come with the window they launch.
if(TARGET revazavu)
    install(FILES ${packaging_dir}/${REVAZAVU_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${packaging_out}/${REVAZAVU_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${CMAKE_SOURCE_DIR}/app/resources/revazavu.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${REVAZAVU_APP_ID}.svg)
    # packaging/icons/render draws these from the SVG; the list is the sizes it renders.
    foreach(size 16 24 32 48 64 128 256)
        install(FILES ${packaging_dir}/icons/revazavu-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${REVAZAVU_APP_ID}.png)
    endforeach()
endif()

# Without an id there is no rule at all: matching on the vendor-specific interface class alone
# would hand every such device on the machine to the logged-in user.
# A rule left from an earlier configure with another id is removed, so none is copied by hand.
set(udev_rule ${packaging_out}/70-revazavu-settop.rules)
if(REVAZAVU_USB_ID)
    revazavu_write_udev_rule("${REVAZAVU_USB_ID}" ${udev_rule})
    install(FILES ${udev_rule} DESTINATION ${REVAZAVU_UDEV_RULES_DIR})
else()
    file(REMOVE ${udev_rule})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME revazavu)
set(CPACK_PACKAGE_VENDOR "The REVAZAVU developers")
set(CPACK_PACKAGE_CONTACT "The REVAZAVU developers <developers@revazavu.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send songs, pictures and firmware to a set-top box over USB")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Sends songs into the box's favourite lists, firmware, the settop database, pictures "
    "(converted to MPEG stills), MPEG clips and DVD data to a set-top box with a hard disk over "
    "USB. Comes with the picture converter bmp2mpg, a settop simulator, the command line "
    "revazavu-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries come from dpkg-shlibdeps; the icon theme is what the icons are installed into.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
include(CPack)
