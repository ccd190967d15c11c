#pragma once
// The fixed line numbers of the packet module's "Error at" lines. Tools that read the
// diagnostic output of older versions key on these numbers, so they never move with the code.

namespace revazavu::avline {

inline constexpr int CREATE_OPERATION_LOCK = 39;
inline constexpr int CREATE_DEVICE_LOCK = 42;
inline constexpr int ALLOCATE_CHUNK_BUFFER = 77;
inline constexpr int START_LOCK = 129;
inline constexpr int START_UNLOCK = 186;
inline constexpr int RECEIVE = 231;
inline constexpr int SEND = 287;
inline constexpr int SEND_ABORT = 332;
inline constexpr int SEND_DATA_NO_PIPE = 372;
inline constexpr int SEND_DATA_PACKET = 407;
inline constexpr int BUSY_DEVICE = 516;
inline constexpr int BUSY_REQUEST = 542;
inline constexpr int BUSY_REPLY = 549;
inline constexpr int DISK_DEVICE = 594;
inline constexpr int DISK_REQUEST = 622;
inline constexpr int DISK_REPLY = 629;
inline constexpr int CANCEL_UPLOAD_DEVICE = 737;
inline constexpr int CANCEL_UPLOAD_REQUEST = 763;
inline constexpr int LIST_DEVICE = 2534;
inline constexpr int LIST_REQUEST = 2560;
inline constexpr int LIST_PIPE = 2571;
inline constexpr int LIST_RECEIVE = 2588;
inline constexpr int LIST_SIZE = 2600;
inline constexpr int LIST_TYPE = 2607;

// One upload step (a section received from the settop into the local file); 0 where the
// step has no such point.
struct UploadStepLines {
    int openFile, header, device, request, pipe, buffer, receive, type, size, finalWrite,
        headerRewrite, flushWrite, operation;
};

inline constexpr UploadStepLines UPLOAD_HEADER_STEP = {1132, 1149, 1162, 1191, 1202, 1213, 1225,
                                                       1240, 1247, 1260, 1282, 1295, 2667};
inline constexpr UploadStepLines UPLOAD_CAPMT_STEP = {1352, 0,    1365, 1394, 1405, 1416, 1428,
                                                      1444, 1451, 1464, 1486, 1499, 2675};
inline constexpr UploadStepLines UPLOAD_STREAM_STEP = {1559, 0,    1572, 1601, 1612, 1623, 1637,
                                                       1656, 1664, 1678, 1701, 1716, 2683};

// One download step (a section of the local file sent to the settop).
struct DownloadStepLines {
    int openFile, headerRead, marker, device, request, pipe, read, send, operation;
};

inline constexpr DownloadStepLines DOWNLOAD_HEADER_STEP = {1784, 1796, 1803, 1815, 1841,
                                                           1852, 1868, 1883, 2730};
inline constexpr DownloadStepLines DOWNLOAD_CAPMT_STEP = {1929, 1941, 1948, 1960, 1985,
                                                          1996, 2016, 2032, 2738};
inline constexpr DownloadStepLines DOWNLOAD_STREAM_STEP = {2080, 2092, 2099, 2111, 2136,
                                                           2147, 2166, 2192, 2722};

} // namespace revazavu::avline
